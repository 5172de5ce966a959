/*
 * Builds the Pictures menu from a fixed table of check items plus All kinds, with kinds_ as the
 * one record of what is chosen. The constructor loads kinds_ from the settings. Every change goes
 * through Choose, which stores it, redraws all ticks from it with Show and saves it with Remember.
 * Only Item_Toggled reads the ticks, to rebuild the set after a click.
 */
#include "PicturesMenu.h"

#include "ProgramSettings.h"

namespace {

struct Item {
    const char* text;
    const char* objectName;
    PictureKinds kinds;
};

// One item may cover several kinds, as the last covers ICO and BMP.
const Item kItems[] = {
    {"PNG", "PngKind", PictureKinds::Of(PictureKind::Png)},
    {"JPEG", "JpegKind", PictureKinds::Of(PictureKind::Jpeg)},
    {"GIF", "GifKind", PictureKinds::Of(PictureKind::Gif)},
    {"WebP", "WebpKind", PictureKinds::Of(PictureKind::Webp)},
    {"AVIF", "AvifKind", PictureKinds::Of(PictureKind::Avif)},
    {"SVG", "SvgKind", PictureKinds::Of(PictureKind::Svg)},
    {"Icons and bitmaps", "IconKind", PictureKinds::Of(PictureKind::Ico).With(PictureKind::Bmp)},
};

} // namespace

PicturesMenu::PicturesMenu(QWidget* owner) : QMenu(QStringLiteral("&Pictures"), owner)
{
    setObjectName(QStringLiteral("PicturesMenu"));
    for (const Item& item : kItems) {
        QAction* action = addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::fromUtf8(item.objectName));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, &PicturesMenu::Item_Toggled);
        items_.emplace_back(action, item.kinds);
    }
    addSeparator();
    all_ = addAction(QStringLiteral("All kinds"));
    all_->setObjectName(QStringLiteral("AllKinds"));
    all_->setCheckable(true);
    connect(all_, &QAction::triggered, this, [this] { Choose(PictureKinds::All()); });

    QSettings settings = ProgramSettings();
    settings.beginGroup(SettingsGroup);
    // A list written by hand ("png, jpeg" unquoted) reads back as a string list.
    const auto remembered =
        ParsePictureKinds(settings.value(SettingsKey).toStringList().join(QLatin1Char(',')).remove(QLatin1Char(' ')).toStdString());
    // A missing, unparsable or empty setting falls back to the default kinds.
    kinds_ = remembered && !remembered->Empty() ? *remembered : DefaultPictureKinds;
    Show();
}

void PicturesMenu::Choose(PictureKinds kinds)
{
    kinds_ = kinds.Empty() ? DefaultPictureKinds : kinds;
    Show();
    Remember();
}

void PicturesMenu::Show()
{
    // An item is ticked when any of its kinds is chosen: with only ICO chosen, Icons and bitmaps
    // shows ticked.
    for (const auto& [action, kinds] : items_)
        action->setChecked((kinds_.Mask() & kinds.Mask()) != 0);
    all_->setChecked(kinds_ == PictureKinds::All());
}

void PicturesMenu::Item_Toggled()
{
    PictureKinds kinds;
    // Qt has already flipped the clicked item before triggered fires, so the union of the ticked
    // items' masks is the new choice.
    for (const auto& [action, itemKinds] : items_)
        if (action->isChecked())
            kinds = PictureKinds::FromMask(kinds.Mask() | itemKinds.Mask());
    // The last ticked item cannot be unticked: a search always looks for something.
    Choose(kinds.Empty() ? kinds_ : kinds);
}

void PicturesMenu::Remember() const
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(SettingsGroup);
    settings.setValue(SettingsKey, QString::fromStdString(PictureKindsText(kinds_)));
}
