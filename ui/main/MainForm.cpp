#include "MainForm.h"

#include "AddressNames.h"
#include "ChosenCacheSearch.h"
#include "DirForm.h"
#include "EventPump.h"
#include "FileTimes.h"
#include "FitFont.h"
#include "InfoForm.h"
#include "MachineCaches.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PictureEntry.h"
#include "PicturePreview.h"
#include "RecordPreview.h"
#include "QtPictures.h"
#include "ThumbnailImage.h"
#include "Twips.h"
#include "UtcDate.h"
#include "WineCacheLocation.h"
#include "WinePaths.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {

const QColor paleBlue(212, 222, 244);
const QColor darkBlue(66, 77, 129);

void SetColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

// The colour a control fills its background with (buttons use the button
// role, not the window's).
void SetBackColour(QWidget& widget, const QColor& colour)
{
    SetColour(widget, widget.backgroundRole(), colour);
}

// What the list shows for a record, and what Properties calls it.
std::string EntryName(const ImageRecord& record)
{
    return record.Kind == CacheKind::Wine ? record.FileName : ListNameOfAddress(record.Address);
}

// Names the remembered cache and where it was looked for: its folder, or for
// the prefix's own cache the registry file that is missing.
std::string MissingCacheText(const CacheChoice& missing, const CacheChoice& searched)
{
    const std::string name = CacheMenu::NameOf(missing);
    const std::string where = missing.folder.empty() ? platform::UserRegistryFile() : missing.folder;
    std::string text = name + " cannot be found now";
    if (where != name)
        text += ": " + where;
    return text + ".\rSearch reads " + CacheMenu::NameOf(searched) + " this time; " + name +
           " stays the choice for the next run.";
}

} // namespace

MainForm::MainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Glintrove"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Glintrove.ico")));

    // The menu bar sits above the client area, which keeps the window's
    // design size and layout: the window grows by the bar's height.
    MenuBar.setObjectName(QStringLiteral("MenuBar"));
    MenuBar.addMenu(&CacheMenu_);
    MenuBar.addMenu(&PicturesMenu_);
    ViewMenu_.setObjectName(QStringLiteral("ViewMenu"));
    QAction* galleryAction = ViewMenu_.addAction(QStringLiteral("&Gallery"));
    galleryAction->setObjectName(QStringLiteral("GalleryAction"));
    galleryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // The shortcut works wherever the focus is in this window.
    addAction(galleryAction);
    connect(galleryAction, &QAction::triggered, this, &MainForm::GalleryAction_Triggered);
    MenuBar.addMenu(&ViewMenu_);
    const int width = ui::Pixels(5550);
    const int clientHeight = ui::Pixels(3285);
    const int barHeight = MenuBar.sizeHint().height();
    MenuBar.setGeometry(0, 0, width, barHeight);
    Client.setObjectName(QStringLiteral("ClientArea"));
    Client.setGeometry(0, barHeight, width, clientHeight);
    setFixedSize(width, barHeight + clientHeight);
    // White text on the window itself; nothing draws any there.
    SetColour(Client, QPalette::WindowText, Qt::white);
    CacheMenu_.Fill(FindBrowserCachesEverywhere(), WinePrefixExists());

    AutomaticPreviewCheck.setObjectName(QStringLiteral("AutomaticPreviewCheck"));
    AutomaticPreviewCheck.setGeometry(ui::TwipsRect(120, 2520, 1695, 255));
    AutomaticPreviewCheck.setAutoFillBackground(true);
    SetBackColour(AutomaticPreviewCheck, Qt::white);

    PreviewButton.setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton.setGeometry(ui::TwipsRect(4080, 1920, 1335, 375));
    PreviewButton.setEnabled(false);

    File1Control.setObjectName(QStringLiteral("File1"));
    File1Control.setGeometry(ui::TwipsRect(4680, 2760, 495, 480));
    File1Control.hide();
    Dir1Control.setObjectName(QStringLiteral("Dir1"));
    Dir1Control.setGeometry(ui::TwipsRect(4080, 2760, 495, 540));
    Dir1Control.hide();

    SaveButton.setObjectName(QStringLiteral("SaveButton"));
    SaveButton.setGeometry(ui::TwipsRect(4080, 1440, 1335, 375));
    SaveButton.setEnabled(false);

    AboutButton.setObjectName(QStringLiteral("AboutButton"));
    AboutButton.setGeometry(ui::TwipsRect(4080, 2400, 1335, 375));

    PropertiesButton.setObjectName(QStringLiteral("PropertiesButton"));
    PropertiesButton.setGeometry(ui::TwipsRect(4080, 960, 1335, 375));
    PropertiesButton.setEnabled(false);

    PreviewPicture.setObjectName(QStringLiteral("PreviewPicture"));
    PreviewPicture.move(ui::Pixels(240), ui::Pixels(960));
    PreviewPicture.setFocusPolicy(Qt::StrongFocus);
    const QImage placeholder(QStringLiteral(":/images/Placeholder.bmp"));
    if (!placeholder.isNull())
        platform::SetBoxPicture(PreviewPicture.Box(), placeholder);
    // The box grows with the picture over its neighbours; every control
    // stays above it, so a large picture never hides one from the mouse.
    PreviewPicture.lower();

    SearchButton.setObjectName(QStringLiteral("SearchButton"));
    SearchButton.setGeometry(ui::TwipsRect(4080, 480, 1335, 375));
    // Enter from any control but another button presses it (keyPressEvent);
    // the flag gives it the default button's look.
    SearchButton.setDefault(true);

    ImageList.setObjectName(QStringLiteral("ImageList"));
    ImageList.setGeometry(ui::TwipsRect(1920, 480, 2055, 2310));
    ImageList.AddItem(QStringLiteral("ImageList"));

    StatusLabel.setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel.setGeometry(ui::TwipsRect(120, 3000, 5295, 255));
    // The menu-text colour until Load sets its own; not the window's white.
    SetColour(StatusLabel, QPalette::WindowText, QGuiApplication::palette().color(QPalette::WindowText));

    // A focused button presses itself on Enter, as in a dialog.
    for (QPushButton* button : {&PreviewButton, &SaveButton, &AboutButton, &PropertiesButton, &SearchButton}) {
        button->setAutoDefault(true);
        ui::FitButtonFont(*button);
    }
    ui::FitButtonFont(AutomaticPreviewCheck);
    ui::FitLabelFont(StatusLabel, StatusLabel.text());

    setTabOrder(&SearchButton, &PropertiesButton);
    setTabOrder(&PropertiesButton, &SaveButton);
    setTabOrder(&SaveButton, &AboutButton);
    setTabOrder(&AboutButton, &ImageList);
    setTabOrder(&ImageList, &PreviewPicture);
    setTabOrder(&PreviewPicture, &PreviewButton);
    setTabOrder(&PreviewButton, &AutomaticPreviewCheck);

    connect(&SearchButton, &QPushButton::clicked, this, &MainForm::SearchButton_Click);
    connect(&PreviewButton, &QPushButton::clicked, this, &MainForm::PreviewButton_Click);
    connect(&PropertiesButton, &QPushButton::clicked, this, &MainForm::PropertiesButton_Click);
    connect(&SaveButton, &QPushButton::clicked, this, &MainForm::SaveButton_Click);
    connect(&AboutButton, &QPushButton::clicked, this, &MainForm::AboutButton_Click);
    connect(&ImageList, &CheckListBox::Click, this, &MainForm::ImageList_Click);
    ImageList.viewport()->installEventFilter(this);
    ImageList.installEventFilter(this);

    Form_Load();
}

MainForm::~MainForm()
{
    // The list outlives the tooltip as members go: it must not tell this
    // window of its focus leaving while it is torn down.
    ImageList.removeEventFilter(this);
    ImageList.viewport()->removeEventFilter(this);
}

std::string MainForm::DoneText(std::int16_t imageCount)
{
    return "Done," + std::to_string(imageCount) + " images found!";
}

std::string MainForm::PropertiesText(const ImageRecord& record, const UrlCacheEntry* origin,
                                     const std::string& pictureLine)
{
    std::string text = "Properties of " + EntryName(record) + "\r" + "Path: " + record.FolderPath + "\r" +
                       "Filename: " + record.FileName + "\r" + "Full Path and Filename: " + record.FullPath + "\r";
    if (record.Kind != CacheKind::Wine) {
        text += "Address: " + record.Address + "\r";
        if (!record.ContentType.empty())
            text += "Content-Type: " + record.ContentType + "\r";
        if (record.LastUsedMicros != 0)
            text += "Last used: " + ui::UtcDateText(record.LastUsedMicros) + "\r";
    } else if (origin) {
        text += "Address: " + origin->address + "\r";
    }
    if (!pictureLine.empty())
        text += pictureLine + "\r";
    return text;
}

QString MainForm::ListText(const ImageRecord& record) { return QString::fromStdString(EntryName(record)); }

QString MainForm::ToolTipText(const ImageRecord& record)
{
    QString text = QString::fromStdString(record.Address);
    if (!record.ContentType.empty())
        text += QStringLiteral("\n") + QString::fromStdString(record.ContentType);
    return text;
}

QString MainForm::ToolTipText(const UrlCacheEntry* origin)
{
    if (!origin)
        return {};
    QString text = QString::fromStdString(origin->address);
    if (!origin->contentType.empty())
        text += QStringLiteral("\n") + QString::fromStdString(origin->contentType);
    return text;
}

void MainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (missingTold_ || !CacheMenu_.Missing())
        return;
    missingTold_ = true;
    // Once the window is on the screen, so that the box has it behind.
    QTimer::singleShot(0, this, [this] {
        platform::MsgBox(MissingCacheText(*CacheMenu_.Missing(), CacheMenu_.Chosen()), platform::vbExclamation,
                         "Warning");
    });
}

void MainForm::keyPressEvent(QKeyEvent* event)
{
    // Qt has default buttons only in dialogs. A focused button takes Enter
    // itself (auto-default), so Enter arrives here from any other control.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && !qobject_cast<QPushButton*>(focusWidget())) {
        event->accept();
        SearchButton.click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImageList.viewport()) {
        switch (event->type()) {
        case QEvent::ToolTip: {
            // Ours, not Qt's: it shows the text at once and the picture when made.
            const auto* help = static_cast<QHelpEvent*>(event);
            const QListWidgetItem* item = ImageList.itemAt(help->pos());
            if (item)
                ShowToolTip(ImageList.row(item), help->globalPos());
            else
                pictureTip_.HideTip();
            return true;
        }
        case QEvent::MouseMove: {
            const QListWidgetItem* item = ImageList.itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (!item || ImageList.row(item) != pictureTip_.Position())
                pictureTip_.HideTip();
            break;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            pictureTip_.HideTip();
            break;
        default:
            break;
        }
    } else if (watched == &ImageList && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)) {
        pictureTip_.HideTip();
    }
    return QWidget::eventFilter(watched, event);
}

QString MainForm::EntryToolTip(const ImageRecord& record) const
{
    return record.Kind == CacheKind::Wine ? ToolTipText(MAinModule::IndexEntryOf(cacheIndex_, record))
                                          : ToolTipText(record);
}

QString MainForm::ListToolTip(int position) const
{
    const QListWidgetItem* item = ImageList.item(position);
    return item ? item->toolTip() : QString();
}

void MainForm::ShowToolTip(int position, const QPoint& globalPos)
{
    const int slot = position + 1;
    if (position < 0 || !MAinModule::IsValidSlot(slot) || slot > MAinModule::ImageCount) {
        pictureTip_.HideTip();
        return;
    }
    if (const ThumbnailOutcome* made = tipPictures_.Find(position)) {
        pictureTip_.ShowFor(position, globalPos, ListToolTip(position),
                            made->thumbnail ? ThumbnailImage(*made->thumbnail) : QImage());
        return;
    }
    // The text now; the picture and its line when the background has made them.
    pictureTip_.ShowFor(position, globalPos, ListToolTip(position));
    Thumbnails().Request(position, ToolTipPictureSide, true);
}

void MainForm::Thumbnail_Arrived(int position, std::int32_t box, const ThumbnailOutcome& outcome)
{
    if (box != ToolTipPictureSide || position < 0)
        return;
    const auto at = static_cast<std::size_t>(position);
    QListWidgetItem* item = ImageList.item(position);
    if (item && at < pictureLineShown_.size() && !pictureLineShown_[at]) {
        pictureLineShown_[at] = true;
        QString text = item->toolTip();
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += QString::fromStdString(PictureLine(outcome.facts, outcome.kind));
        item->setToolTip(text);
    }
    pictureTip_.SetText(position, ListToolTip(position));
    if (outcome.thumbnail)
        pictureTip_.SetPicture(position, ThumbnailImage(*outcome.thumbnail));
    tipPictures_.Put(position, outcome);
}

ThumbnailInbox& MainForm::Thumbnails()
{
    if (!thumbnails_) {
        thumbnails_ = std::make_unique<ThumbnailInbox>(this);
        connect(thumbnails_.get(), &ThumbnailInbox::Arrived, this, &MainForm::Thumbnail_Arrived);
        thumbnails_->Reset(FoundRecords());
    }
    return *thumbnails_;
}

GalleryWindow& MainForm::Gallery()
{
    if (!gallery_) {
        gallery_ = std::make_unique<GalleryWindow>(ImageList, Thumbnails(), this);
        connect(gallery_.get(), &GalleryWindow::EntryChosen, this, [this](int position) {
            if (position < 0 || position >= ImageList.count())
                return;
            ImageList.setCurrentRow(position);
            ImageList_Click();
        });
        gallery_->Follow(GalleryEntries());
    }
    return *gallery_;
}

void MainForm::GalleryAction_Triggered()
{
    GalleryWindow& gallery = Gallery();
    gallery.show();
    gallery.raise();
    gallery.activateWindow();
}

std::vector<ImageRecord> MainForm::FoundRecords()
{
    std::vector<ImageRecord> records;
    for (std::int16_t slot = 1; slot <= MAinModule::ImageCount && MAinModule::IsValidSlot(slot); ++slot)
        records.push_back(MAinModule::ImageRecords[static_cast<std::size_t>(slot)]);
    return records;
}

std::vector<GalleryEntry> MainForm::GalleryEntries() const
{
    std::vector<GalleryEntry> entries;
    const int count = std::min<int>(ImageList.count(), MAinModule::ImageCount);
    for (int position = 0; position < count; ++position) {
        const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(position) + 1];
        // A browser says when it last used an entry; a Wine cache's file was written when fetched.
        const std::int64_t newest = record.LastUsedMicros != 0
                                        ? record.LastUsedMicros
                                        : platform::ModificationTimeMicros(record.FullPath).value_or(0);
        // The lines the search gave, not the picture's line a hover may have added since.
        entries.push_back({ImageList.item(position)->text(), EntryToolTip(record), record.Picture, newest});
    }
    return entries;
}

void MainForm::Form_Load()
{
    ImageList.Clear();
    SetBackColour(AutomaticPreviewCheck, paleBlue);
    SetColour(AutomaticPreviewCheck, QPalette::WindowText, darkBlue);
    SetColour(StatusLabel, QPalette::WindowText, darkBlue);
}

void MainForm::SearchButton_Click()
{
    StatusLabel.setText(QStringLiteral("Looking for Picture and Emotions Files..."));
    // The status line repaints, but clicks and keys wait until the list
    // matches the table again: a tick or a Save made meanwhile would act on
    // records the search is replacing.
    platform::DoEventsHoldingInput();
    const CacheChoice cache = CacheMenu_.Chosen();
    const MAinModule::SearchOutcome outcome =
        SearchCache(cache, Dir1, File1, MAinModule::SearchMode::Automatic, PicturesMenu_.Kinds());
    cacheIndex_ = outcome == MAinModule::SearchOutcome::Searched && cache.kind == CacheKind::Wine
                      ? MAinModule::ReadCacheIndex(Dir1)
                      : UrlCacheIndex();
    StatusLabel.setText(QStringLiteral("Refreshing Picture and Emotions Files..."));
    platform::DoEventsHoldingInput();
    ImageList.Clear();
    pictureLineShown_.assign(static_cast<std::size_t>(MAinModule::ImageCount), false);
    platform::SetMousePointer(platform::vbHourglass);
    // The refill uses the table as it stands now, read once.
    const std::int16_t count = MAinModule::ImageCount;
    for (std::int16_t slot = 1; slot <= count && MAinModule::IsValidSlot(slot); ++slot) {
        const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
        ImageList.AddItem(ListText(record));
        ImageList.item(ImageList.count() - 1)->setToolTip(EntryToolTip(record));
    }
    platform::SetMousePointer(platform::vbDefault);
    // What the tooltip and the gallery showed belongs to the last search.
    pictureTip_.HideTip();
    tipPictures_.Clear();
    if (thumbnails_)
        thumbnails_->Reset(FoundRecords());
    if (gallery_)
        gallery_->Follow(GalleryEntries());
    PropertiesButton.setEnabled(true);
    SaveButton.setEnabled(true);
    PreviewButton.setEnabled(true);
    StatusLabel.setText(QString::fromStdString(DoneText(count)));
}

void MainForm::PreviewButton_Click()
{
    // With no highlighted entry there is nothing to preview.
    const int slot = ImageList.ListIndex() + 1;
    if (slot < 1 || !MAinModule::IsValidSlot(slot))
        return;
    const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
    std::string why;
    if (!PreviewRecord(record, PreviewPicture.Box(), &why))
        platform::MsgBox(PreviewErrorText(why), platform::vbCritical, "Error");
}

void MainForm::PropertiesButton_Click()
{
    const int slot = ImageList.ListIndex() + 1;
    if (slot < 1 || !MAinModule::IsValidSlot(slot))
        return;
    const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
    platform::MsgBox(PropertiesText(record, MAinModule::IndexEntryOf(cacheIndex_, record),
                                    RecordPictureLine(record)),
                     platform::vbInformation, "Information");
}

void MainForm::ImageList_Click()
{
    if (AutomaticPreviewCheck.checkState() == Qt::Checked)
        PreviewButton_Click();
}

void MainForm::SaveButton_Click()
{
    DirForm dialog(this, [this] { return ImageList.TickedEntries(); });
    dialog.exec();
}

void MainForm::AboutButton_Click()
{
    InfoForm dialog(this);
    dialog.exec();
}
