/*
 * Builds the gallery window: a bar with the order and minimum-size choices and a count, over an
 * icon-mode view. The view shows GalleryModel through GalleryFilter and draws its cells with
 * GalleryCellDelegate. The choices are restored from the settings group on construction and saved
 * whenever they change. Geometry is saved too when the window hides, or when it is destroyed while
 * shown. Thumbnails for every shown row are requested from the ThumbnailInbox when the window
 * shows, or when the list changes while it is shown. A short single-shot timer tells the inbox
 * again which positions are on screen after scrolling, resizing or re-sorting. Clicks and key
 * moves report the source row through EntryChosen, and Enter or a double click opens it in the
 * viewer.
 */
#include "GalleryWindow.h"

#include "CheckListBox.h"
#include "MessageBox.h"
#include "ProgramSettings.h"
#include "ThumbnailInbox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

struct OrderChoice {
    const char* text;
    GalleryOrder order;
};
// Each text goes into the order box with its GalleryOrder as int data, which is also the value
// saved in the settings.
constexpr OrderChoice Orders[] = {
    {"List order", GalleryOrder::List},
    {"Newest first", GalleryOrder::Newest},
    {"Largest first", GalleryOrder::Largest},
    {"By kind", GalleryOrder::Kind},
};

// The smallest side shown: 2 hides the 1 x 1 trackers, 32 the 16 x 16 icons.
constexpr int MinimumSides[] = {0, 2, 32, 64, 128, 256};

QString SideText(int side)
{
    return side == 0 ? QStringLiteral("Any size") : QStringLiteral("%1 x %1").arg(side);
}

// The size of a gallery that fits five columns and three rows.
constexpr QSize FirstSize(5 * 140 + 40, 3 * 165 + 60);

} // namespace

GalleryWindow::GalleryWindow(CheckListBox& list, ThumbnailInbox& thumbnails, QWidget* parent,
                             PictureViewer::Opener viewer)
    : QWidget(parent, Qt::Window), list_(list), thumbnails_(thumbnails), viewer_(std::move(viewer)),
      model_(list), filter_(this), delegate_(this)
{
    setObjectName(QStringLiteral("GalleryWindow"));
    setWindowTitle(QStringLiteral("Gallery"));
    resize(FirstSize);

    orderBox_.setObjectName(QStringLiteral("GalleryOrderBox"));
    for (const OrderChoice& choice : Orders)
        orderBox_.addItem(QString::fromLatin1(choice.text), static_cast<int>(choice.order));
    orderLabel_.setBuddy(&orderBox_);
    sizeBox_.setObjectName(QStringLiteral("GalleryMinimumSizeBox"));
    for (int side : MinimumSides)
        sizeBox_.addItem(SideText(side), side);
    sizeLabel_.setBuddy(&sizeBox_);
    countLabel_.setObjectName(QStringLiteral("GalleryCountLabel"));
    bar_.setObjectName(QStringLiteral("GalleryBar"));
    auto* barLayout = new QHBoxLayout(&bar_);  // owned by the bar
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(&orderLabel_);
    barLayout->addWidget(&orderBox_);
    barLayout->addSpacing(12);
    barLayout->addWidget(&sizeLabel_);
    barLayout->addWidget(&sizeBox_);
    barLayout->addStretch(1);
    barLayout->addWidget(&countLabel_);

    filter_.setSourceModel(&model_);
    view_.setObjectName(QStringLiteral("GalleryView"));
    view_.setModel(&filter_);
    view_.setItemDelegate(&delegate_);
    view_.setViewMode(QListView::IconMode);
    view_.setMovement(QListView::Static);
    view_.setResizeMode(QListView::Adjust);
    view_.setUniformItemSizes(true);
    view_.setSelectionMode(QAbstractItemView::SingleSelection);
    view_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_.setSpacing(2);
    view_.setMouseTracking(true);
    view_.installEventFilter(this);

    auto* layout = new QVBoxLayout(this);  // owned by this window
    layout->addWidget(&bar_);
    layout->addWidget(&view_, 1);

    // The choices of the last run.
    QSettings settings = ProgramSettings();
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    // A stored value not in the box gives -1 from findData, and max turns that into the first
    // choice.
    const int order = orderBox_.findData(settings.value(QStringLiteral("Order"), 0).toInt());
    orderBox_.setCurrentIndex(std::max(order, 0));
    const int side = sizeBox_.findData(settings.value(QStringLiteral("MinimumSize"), 0).toInt());
    sizeBox_.setCurrentIndex(std::max(side, 0));
    // Empty or unreadable geometry leaves the size set above.
    restoreGeometry(settings.value(QStringLiteral("Geometry")).toByteArray());
    settings.endGroup();
    // Set by hand because the boxes' change handlers are connected only further down; that order
    // also keeps the restore from saving the settings again.
    filter_.SetOrder(static_cast<GalleryOrder>(orderBox_.currentData().toInt()));
    filter_.SetMinimumSide(static_cast<std::uint32_t>(sizeBox_.currentData().toInt()));

    preferTimer_.setSingleShot(true);
    // Each trigger restarts the timer, so a burst of scroll steps ends in one PreferVisible call
    // 30 ms after the last step.
    preferTimer_.setInterval(30);
    connect(&preferTimer_, &QTimer::timeout, this, &GalleryWindow::PreferVisible);
    const auto soon = [this] { preferTimer_.start(); };
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, soon);
    connect(&filter_, &QAbstractItemModel::layoutChanged, this, soon);
    connect(&filter_, &QAbstractItemModel::rowsInserted, this, [this, soon] { UpdateCount(); soon(); });
    connect(&filter_, &QAbstractItemModel::rowsRemoved, this, [this, soon] { UpdateCount(); soon(); });
    connect(&filter_, &QAbstractItemModel::modelReset, this, [this, soon] { UpdateCount(); soon(); });

    connect(&orderBox_, &QComboBox::currentIndexChanged, this, [this] {
        filter_.SetOrder(static_cast<GalleryOrder>(orderBox_.currentData().toInt()));
        Remember();
    });
    connect(&sizeBox_, &QComboBox::currentIndexChanged, this, [this] {
        filter_.SetMinimumSide(static_cast<std::uint32_t>(sizeBox_.currentData().toInt()));
        UpdateCount();
        Remember();
    });
    connect(&thumbnails_, &ThumbnailInbox::Arrived, this,
            [this](int position, std::int32_t box, const ThumbnailOutcome& outcome) {
                // The inbox also serves other sizes; only outcomes made for the gallery's square
                // reach the model.
                if (box == GalleryThumbnailSide)
                    model_.SetOutcome(position, outcome);
            });
    connect(&view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // View rows are filter rows; mapToSource turns them into list positions.
        emit EntryChosen(filter_.mapToSource(index).row());
    });
    connect(&view_, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrent(); });
    connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // The keys move through the cells as through the list.
        if (current.isValid() && view_.hasFocus() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            emit EntryChosen(filter_.mapToSource(current).row());
    });
    UpdateCount();
}

GalleryWindow::~GalleryWindow()
{
    // The program may end with the gallery open.
    if (isVisible())
        Remember(true);
}

QString GalleryWindow::CountText(int shown, int found)
{
    return QStringLiteral("%1 shown of %2 found").arg(shown).arg(found);
}

void GalleryWindow::Follow(std::vector<GalleryEntry> entries)
{
    model_.Reset(std::move(entries));
    // A hidden gallery asks for nothing; showEvent requests everything when the window opens.
    if (isVisible())
        RequestAll();
}

void GalleryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RequestAll();
}

void GalleryWindow::hideEvent(QHideEvent* event)
{
    // Hiding also covers close(), which is how Esc leaves the window below.
    Remember(true);
    QWidget::hideEvent(event);
}

bool GalleryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            OpenCurrent();
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            close();
            return true;
        }
    }
    if (watched == &view_ && event->type() == QEvent::Resize)
        preferTimer_.start();
    return QWidget::eventFilter(watched, event);
}

void GalleryWindow::RequestAll()
{
    // In the order shown, the cells on the screen first.
    const int rows = filter_.rowCount();
    // Every shown row is queued in view order, then PreferVisible moves the visible ones ahead.
    for (int row = 0; row < rows; ++row)
        thumbnails_.Request(filter_.mapToSource(filter_.index(row, 0)).row(), GalleryThumbnailSide);
    PreferVisible();
}

void GalleryWindow::PreferVisible()
{
    // A hidden window leaves the inbox's preferences as they are.
    if (!isVisible())
        return;
    const QRect shown = view_.viewport()->rect();
    std::vector<int> positions;
    const int rows = filter_.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = filter_.index(row, 0);
        // Every row's rectangle is tested, so the cost grows with the number of shown rows.
        if (view_.visualRect(index).intersects(shown))
            positions.push_back(filter_.mapToSource(index).row());
    }
    thumbnails_.Prefer(positions, GalleryThumbnailSide);
}

// Shown counts rows left after the size filter; found counts every entry of the model.
void GalleryWindow::UpdateCount() { countLabel_.setText(CountText(filter_.rowCount(), model_.rowCount())); }

void GalleryWindow::OpenCurrent()
{
    const QModelIndex current = view_.currentIndex();
    if (!current.isValid())
        return;
    // Open returns a message only when the picture cannot be opened.
    if (const auto failed = viewer_.Open(filter_.mapToSource(current).row()))
        platform::MsgBox(*failed, platform::vbExclamation, "Gallery");
}

void GalleryWindow::Remember(bool geometry) const
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    settings.setValue(QStringLiteral("Order"), orderBox_.currentData().toInt());
    settings.setValue(QStringLiteral("MinimumSize"), sizeBox_.currentData().toInt());
    // Geometry is saved only when asked; choosing an order or a size saves just the choices.
    if (geometry)
        settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    settings.endGroup();
}
