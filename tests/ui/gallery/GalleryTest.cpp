// The gallery: one tick state with the list, its order and minimum size, the
// background thumbnails with a picture that fails and one that vanishes, a
// click that chooses the list's entry, opening a picture, following each
// search, and its size, place and choices kept between runs.

#include "GalleryFixture.h"

#include "PreviewWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using uitest::Child;
using uitest::GalleryFixture;
using uitest::GalleryPictures;

class GalleryTest : public GalleryFixture {
protected:
    // The list position of the entry the list names name.
    static int At(MainForm& form, const QString& name)
    {
        const int row = Row(List(form), name);
        if (row < 0)
            ADD_FAILURE() << "no entry " << name.toStdString();
        return row;
    }

    static std::vector<int> Positions(MainForm& form, const QStringList& names)
    {
        std::vector<int> positions;
        for (const QString& name : names)
            positions.push_back(At(form, name));
        return positions;
    }
};

TEST_F(GalleryTest, TicksAreTheListsOwnBothWays)
{
    MainForm form;
    SearchAndWait(form);
    GalleryWindow& gallery = OpenGallery(form);
    auto& list = List(form);
    GalleryModel& model = const_cast<GalleryModel&>(gallery.Model());
    const int banner = At(form, "banner.png");
    const int icon = At(form, "icon.png");

    // A click on a cell's check box ticks the list's entry.
    QListView& view = gallery.View();
    const QModelIndex cell = gallery.Filter().mapFromSource(model.index(banner));
    view.scrollTo(cell);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(cell);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, GalleryCellDelegate::CheckRect(option).center());
    EXPECT_TRUE(list.Selected(banner));
    EXPECT_EQ(list.TickedEntries(), [&] {
        std::vector<bool> ticked(static_cast<std::size_t>(list.count()), false);
        ticked[static_cast<std::size_t>(banner)] = true;
        return ticked;
    }());

    // A tick in the list shows in the gallery at once, and says so to its views.
    int told = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        if (from.row() <= icon && icon <= to.row())
            ++told;
    });
    list.SetSelected(icon, true);
    EXPECT_EQ(model.index(icon).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(told, 1);
    // Unticked in the gallery, unticked in the list: never two states.
    model.setData(model.index(banner), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(list.Selected(banner));
    EXPECT_TRUE(list.Selected(icon));
    // Space on the current cell ticks it.
    view.setCurrentIndex(cell);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_TRUE(list.Selected(banner));
}

TEST_F(GalleryTest, OrdersAndHidesBySize)
{
    MainForm form;
    SearchAndWait(form);
    GalleryWindow& gallery = OpenGallery(form);
    auto& order = Child<QComboBox>(gallery, "GalleryOrderBox");
    auto& size = Child<QComboBox>(gallery, "GalleryMinimumSizeBox");
    auto& count = Child<QLabel>(gallery, "GalleryCountLabel");
    auto& list = List(form);

    std::vector<int> listOrder(static_cast<std::size_t>(list.count()));
    std::iota(listOrder.begin(), listOrder.end(), 0);
    EXPECT_EQ(Shown(gallery), listOrder);
    EXPECT_EQ(count.text(), "5 shown of 5 found");

    struct Case {
        const char* order;
        QStringList names;
    };
    const Case cases[] = {
        // The damaged one has no known size: after every known one.
        {"Largest first", {"banner.png", "portrait.png", "icon.png", "pixel.png", "broken.png"}},
        {"Newest first", {"icon.png", "broken.png", "banner.png", "portrait.png", "pixel.png"}},
    };
    for (const Case& c : cases) {
        order.setCurrentText(QString::fromLatin1(c.order));
        EXPECT_EQ(Shown(gallery), Positions(form, c.names)) << c.order;
    }
    // Every one is a PNG: by kind keeps the list's order among them.
    order.setCurrentText("By kind");
    EXPECT_EQ(Shown(gallery), listOrder);

    // 2 x 2 hides the tracker, 32 x 32 the icon too; a picture of no known size stays.
    order.setCurrentText("Largest first");
    size.setCurrentText("2 x 2");
    EXPECT_EQ(Shown(gallery), Positions(form, {"banner.png", "portrait.png", "icon.png", "broken.png"}));
    size.setCurrentText("32 x 32");
    EXPECT_EQ(Shown(gallery), Positions(form, {"banner.png", "portrait.png", "broken.png"}));
    EXPECT_EQ(count.text(), "3 shown of 5 found");
    size.setCurrentText("64 x 64");
    EXPECT_EQ(Shown(gallery), Positions(form, {"banner.png", "broken.png"}));  // 40 x 60 is too narrow
    size.setCurrentText("Any size");
    EXPECT_EQ(count.text(), "5 shown of 5 found");
}

TEST_F(GalleryTest, APictureThatFailsOrVanishesShowsAPlainTileThatSaysWhy)
{
    MainForm form;
    SearchAndWait(form);
    const int portrait = At(form, "portrait.png");
    // Gone from the cache between the search and the gallery.
    std::filesystem::remove(MAinModule::ImageRecords[static_cast<std::size_t>(portrait) + 1].FullPath);
    GalleryWindow& gallery = OpenGallery(form);
    const GalleryModel& model = gallery.Model();

    const auto state = [&](int position) {
        return static_cast<GalleryModel::CellState>(model.index(position).data(GalleryModel::StateRole).toInt());
    };
    for (int position : Positions(form, {"pixel.png", "banner.png", "icon.png"})) {
        EXPECT_EQ(state(position), GalleryModel::CellState::Made);
        EXPECT_FALSE(model.index(position).data(Qt::DecorationRole).value<QImage>().isNull());
    }
    // Thumbnails keep proportions within 128 x 128, tiny ones enlarged twice at most.
    EXPECT_EQ(model.index(At(form, "banner.png")).data(Qt::DecorationRole).value<QImage>().size(), QSize(128, 64));
    EXPECT_EQ(model.index(At(form, "pixel.png")).data(Qt::DecorationRole).value<QImage>().size(), QSize(2, 2));

    const int broken = At(form, "broken.png");
    EXPECT_EQ(state(broken), GalleryModel::CellState::Failed);
    EXPECT_EQ(model.index(broken).data(GalleryModel::KindNameRole).toString(), "PNG");
    EXPECT_TRUE(model.index(broken).data(Qt::ToolTipRole).toString().contains("\nPNG: ")) << model.index(broken).data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_EQ(state(portrait), GalleryModel::CellState::Failed);
    EXPECT_TRUE(model.index(portrait).data(Qt::ToolTipRole).toString().contains("PNG: "));
    // Drawing the failed tiles is fine too.
    gallery.View().viewport()->grab();
}

TEST_F(GalleryTest, AClickChoosesTheListsEntryAndPreviewsIt)
{
    MainForm form;
    SearchAndWait(form);
    Child<QCheckBox>(form, "AutomaticPreviewCheck").setChecked(true);
    GalleryWindow& gallery = OpenGallery(form);
    const int banner = At(form, "banner.png");
    QListView& view = gallery.View();
    const QModelIndex cell = gallery.Filter().mapFromSource(gallery.Model().index(banner));
    view.scrollTo(cell);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
    EXPECT_EQ(List(form).ListIndex(), banner);
    EXPECT_FALSE(List(form).Selected(banner));  // a click on the picture ticks nothing
    EXPECT_EQ(Child<PreviewWidget>(form, "PreviewPicture").size(), QSize(200, 100));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(GalleryTest, EnterOrADoubleClickOpensTheExportedBytesInATemporaryFile)
{
    MainForm form;
    SearchAndWait(form);
    std::vector<QString> opened;
    std::vector<std::vector<char>> contents;
    QString folder;
    {
        GalleryWindow gallery(List(form), form.Thumbnails(), nullptr, [&](const QString& path) {
            opened.push_back(path);
            std::ifstream in(path.toStdString(), std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        });
        gallery.Follow({});
        gallery.show();
        QListView& view = gallery.View();
        // No entries, nothing to open.
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_TRUE(opened.empty());

        std::vector<GalleryEntry> entries(static_cast<std::size_t>(List(form).count()));
        gallery.Follow(entries);
        const int banner = At(form, "banner.png");
        const QModelIndex cell = gallery.Filter().mapFromSource(gallery.Model().index(banner));
        view.setCurrentIndex(cell);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        view.scrollTo(cell);
        QCoreApplication::processEvents();  // the view lays its cells out late
        const QPoint at = view.visualRect(cell).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &second);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_TRUE(opened[0].endsWith("/banner.png")) << opened[0].toStdString();
        EXPECT_NE(opened[0], opened[1]);  // each in a folder of its own
        EXPECT_EQ(contents[0], contents[1]);
        const auto body = pngfixture::Encode({.width = 200, .height = 100, .seed = 2});
        EXPECT_EQ(contents[0], std::vector<char>(body.begin(), body.end()));
        folder = QFileInfo(opened[0]).dir().path();
        EXPECT_TRUE(QFile::exists(opened[0]));
        EXPECT_TRUE(boxes.shown.empty());

        // A picture that can no longer be read is said to be so.
        std::filesystem::remove(MAinModule::ImageRecords[static_cast<std::size_t>(banner) + 1].FullPath);
        QTest::keyClick(&view, Qt::Key_Return);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].prompt.starts_with("The picture cannot be opened: ")) << boxes.shown[0].prompt;
        EXPECT_EQ(opened.size(), 2u);
    }
    // The copies go with the program.
    EXPECT_FALSE(QFile::exists(opened[0]));
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(GalleryTest, FollowsEachSearch)
{
    MainForm form;
    SearchAndWait(form);
    GalleryWindow& gallery = OpenGallery(form);
    EXPECT_EQ(gallery.Model().rowCount(), 5);

    // The cache now holds one picture.
    std::filesystem::remove_all(firefox);
    firefoxfixture::Entry only;
    only.key = firefoxfixture::Key("http://pics.test/only.png");
    only.body = pngfixture::Encode({.width = 10, .height = 20, .seed = 7});
    ASSERT_TRUE(firefoxfixture::WriteCache(firefox, {only}));
    Child<QPushButton>(form, "SearchButton").click();
    ASSERT_EQ(gallery.Model().rowCount(), 1);
    EXPECT_EQ(gallery.Model().index(0).data(Qt::DisplayRole).toString(), "only.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllDrawn(gallery); }, 10000));
    EXPECT_EQ(gallery.Model().index(0).data(Qt::DecorationRole).value<QImage>().size(), QSize(20, 40));
    EXPECT_EQ(Child<QLabel>(gallery, "GalleryCountLabel").text(), "1 shown of 1 found");
}

TEST_F(GalleryTest, RemembersItsSizePlaceAndChoices)
{
    const QRect placed(60, 70, 640, 480);
    {
        MainForm form;
        Child<QAction>(form, "GalleryAction").trigger();
        GalleryWindow& gallery = form.Gallery();
        EXPECT_TRUE(gallery.isVisible());
        EXPECT_FALSE(gallery.isModal());
        EXPECT_EQ(Child<QAction>(form, "GalleryAction").shortcut(), QKeySequence("Ctrl+G"));
        gallery.setGeometry(placed);
        Child<QComboBox>(gallery, "GalleryOrderBox").setCurrentText("Newest first");
        Child<QComboBox>(gallery, "GalleryMinimumSizeBox").setCurrentText("32 x 32");
        gallery.close();
        EXPECT_FALSE(gallery.isVisible());
    }
    MainForm again;
    GalleryWindow& gallery = again.Gallery();
    EXPECT_EQ(gallery.geometry().size(), placed.size());
    EXPECT_EQ(gallery.Filter().Order(), GalleryOrder::Newest);
    EXPECT_EQ(gallery.Filter().MinimumSide(), 32u);
}

// Pictures that claim vast sizes are refused from their headers: plain tiles
// that say so, soon, and the window answers meanwhile.
TEST_F(GalleryTest, PicturesThatClaimVastSizesAreRefusedFromTheirHeaders)
{
    std::filesystem::remove_all(firefox);
    std::vector<firefoxfixture::Entry> entries(3);
    // A GIF screen of 65,535 x 65,535 with a 1 x 1 frame.
    entries[0].key = firefoxfixture::Key("http://pics.test/vast.gif");
    entries[0].body = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, ',', 0, 0, 0, 0,
                       1, 0, 1, 0, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, ';'};
    entries[0].responseHead = firefoxfixture::ResponseHead("image/gif");
    // A PNG whose header says 100,000 x 100,000 (its size read by hand, its CRC not looked at).
    entries[1].key = firefoxfixture::Key("http://pics.test/vast.png");
    entries[1].body = pngfixture::Encode({.width = 2, .height = 2});
    for (std::size_t at : {16u, 20u}) {
        const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
        std::copy(std::begin(side), std::end(side), entries[1].body.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // An SVG a million pixels wide.
    entries[2].key = firefoxfixture::Key("http://pics.test/vast.svg");
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="1000000"><rect width="10" height="10"/></svg>)";
    entries[2].body.assign(svg.begin(), svg.end());
    entries[2].responseHead = firefoxfixture::ResponseHead("image/svg+xml");
    ASSERT_TRUE(firefoxfixture::WriteCache(firefox, entries));

    MainForm form;
    Child<QAction>(form, "AllKinds").trigger();
    Child<QPushButton>(form, "SearchButton").click();
    ASSERT_EQ(List(form).count(), 3);
    QElapsedTimer clock;
    clock.start();
    GalleryWindow& gallery = OpenGallery(form);
    EXPECT_LT(clock.elapsed(), 5000);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex cell = gallery.Model().index(row);
        EXPECT_EQ(cell.data(GalleryModel::StateRole).toInt(), static_cast<int>(GalleryModel::CellState::Failed));
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains(": Too large to show: ")) << cell.data(Qt::ToolTipRole).toString().toStdString();
    }
}

} // namespace
