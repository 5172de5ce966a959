/*
 * Shrinks a control's font until its caption fits the control's fixed size. Shown gives the
 * caption text as it is drawn, TextSize measures its widest line and the total height of its
 * lines, and Shrink takes one step down. ShrinkUntil sets a font only when the current one does
 * not fit.
 */
#include "FitFont.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace ui {
namespace {

// A caption as drawn: "&&" shows one ampersand, a lone "&" marks the access key.
QString Shown(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" skips the first ampersand and keeps the second. A lone trailing "&" is kept because
        // no character follows it.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

QSize TextSize(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, static_cast<int>(lines.size()) * metrics.lineSpacing()};
}

// Smaller by one step, or false at the floor.
bool Shrink(QFont& font)
{
    // Fonts sized in points step down by half a point. Fonts sized in pixels report no point size
    // and step down one pixel, to a floor of 9.
    if (font.pointSizeF() > 0) {
        const double next = font.pointSizeF() - 0.5;
        if (next < MinimumPointSize)
            return false;
        font.setPointSizeF(next);
        return true;
    }
    const int next = font.pixelSize() - 1;
    if (next < 9)
        return false;
    font.setPixelSize(next);
    return true;
}

template <class Fits>
void ShrinkUntil(QWidget& control, Fits fits)
{
    QFont font = control.font();
    if (fits(font))
        return;
    // At the floor the loop stops with the smallest allowed font, even if the caption still does
    // not fit.
    while (Shrink(font) && !fits(font)) {
    }
    control.setFont(font);
}

} // namespace

void FitButtonFont(QAbstractButton& control)
{
    const QString text = Shown(control.text());
    int chrome = 0;
    if (qobject_cast<QCheckBox*>(&control)) {
        // For a check box, the room taken by the indicator and its spacing is its size hint minus
        // the caption's width.
        chrome = control.sizeHint().width() - TextSize(control.font(), text).width();
    } else {
        // The style draws the caption inside the frame; keep a little air.
        QStyleOptionButton option;
        option.initFrom(&control);
        option.rect = control.rect();
        option.text = control.text();
        const QRect contents = control.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &control);
        chrome = control.width() - contents.width() + 4;
    }
    const int room = control.width() - chrome;
    ShrinkUntil(control, [&](const QFont& font) { return TextSize(font, text).width() <= room; });
}

void FitLabelFont(QLabel& label, const QString& text)
{
    // margin() applies on both sides, hence the factor of 2.
    const int margin = 2 * label.margin();
    const QSize room(label.width() - margin, label.height() - margin);
    ShrinkUntil(label, [&](const QFont& font) {
        const QSize needed = TextSize(font, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    });
}

} // namespace ui
