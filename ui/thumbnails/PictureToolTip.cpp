#include "PictureToolTip.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// As long as a tooltip stays up without a move of the mouse.
constexpr int ShownMilliseconds = 10'000;
// Where the tip sits from the pointer, as Qt's own tooltip does.
const QPoint Offset(2, 16);

} // namespace

PictureToolTip::PictureToolTip(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setObjectName(QStringLiteral("PictureToolTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    picture_.setObjectName(QStringLiteral("ToolTipPicture"));
    text_.setObjectName(QStringLiteral("ToolTipText"));
    text_.setTextFormat(Qt::PlainText);
    picture_.setAlignment(Qt::AlignLeft);
    picture_.hide();
    auto* layout = new QVBoxLayout(this);  // owned by this frame
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(&picture_);
    layout->addWidget(&text_);
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &PictureToolTip::HideTip);
}

void PictureToolTip::ShowFor(int position, const QPoint& globalPos, const QString& text, const QImage& picture)
{
    position_ = position;
    at_ = globalPos;
    text_.setText(text);
    if (picture.isNull())
        picture_.clear();
    else
        picture_.setPixmap(QPixmap::fromImage(picture));
    hasPicture_ = !picture.isNull();
    Refresh();
    hideTimer_.start(ShownMilliseconds);
}

void PictureToolTip::SetPicture(int position, const QImage& picture)
{
    if (position_ < 0 || position != position_ || picture.isNull())
        return;
    picture_.setPixmap(QPixmap::fromImage(picture));
    hasPicture_ = true;
    Refresh();
}

void PictureToolTip::SetText(int position, const QString& text)
{
    if (position_ < 0 || position != position_)
        return;
    text_.setText(text);
    Refresh();
}

void PictureToolTip::HideTip()
{
    hideTimer_.stop();
    hide();
    position_ = -1;
}

void PictureToolTip::Refresh()
{
    picture_.setVisible(hasPicture_);
    text_.setVisible(!text_.text().isEmpty());
    // Nothing to say yet: up once there is.
    if (!hasPicture_ && text_.text().isEmpty()) {
        hide();
        return;
    }
    adjustSize();
    // Kept on the screen the pointer is on: flipped above the pointer or to
    // its left where it would run off.
    QPoint place = at_ + Offset;
    if (const QScreen* screen = QGuiApplication::screenAt(at_)) {
        const QRect area = screen->availableGeometry();
        if (place.x() + width() > area.right())
            place.setX(std::max(area.left(), at_.x() - width() - Offset.x()));
        if (place.y() + height() > area.bottom())
            place.setY(std::max(area.top(), at_.y() - height() - Offset.x()));
    }
    move(place);
    show();
}
