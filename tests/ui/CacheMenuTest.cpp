// The main window's Cache menu: the caches found, the default, the choice
// kept between runs, a folder chosen by hand, and what a browser cache's
// pictures look like in the list and in Properties.

#include "ChosenCacheSearch.h"
#include "FirefoxCacheFixture.h"
#include "FolderListBox.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PngFixture.h"
#include "ScopedEnv.h"
#include "SimpleCacheFixture.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "WinePrefixFixture.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using uitest::Child;

class CacheMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove").clear();
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key("http://pics.test/gallery/sun%20set.png?w=2");
        entry.body = pngfixture::Encode({.width = 7, .height = 5, .seed = 3});
        entry.responseHead = firefoxfixture::ResponseHead("image/png");
        entry.lastFetched = 1797129507;  // 2026-12-13 02:38:27 UTC
        ASSERT_TRUE(firefoxfixture::WriteCache(firefox, {entry}));
    }

    // The names of the menu's items, "-" for a separator, "*" before the checked one.
    static QStringList Items(const MainForm& form)
    {
        QStringList items;
        for (QAction* action : Child<QMenu>(form, "CacheMenu").actions())
            items << (action->isSeparator() ? "-" : (action->isChecked() ? "*" : "") + action->text());
        return items;
    }

    static QAction& Item(const MainForm& form, const QString& text)
    {
        for (QAction* action : Child<QMenu>(form, "CacheMenu").actions())
            if (action->text() == text)
                return *action;
        throw std::runtime_error("no item " + text.toStdString());
    }

    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::WinePrefixFixture prefix;
    testsupport::TempDir home;
    testsupport::ScopedEnv homeSet{"HOME", home.Path()};
    std::string firefox = home.Path() + "/.cache/mozilla/firefox/x1y2z3.default/cache2";
};

TEST_F(CacheMenuTest, ListsTheWineCacheThenEachBrowserProfile)
{
    prefix.MakeCache("cache");
    MainForm form;
    EXPECT_EQ(Child<QMenuBar>(form, "MenuBar").actions().value(0)->text(), "&Cache");
    // Where a Wine prefix exists its cache stays the default.
    EXPECT_EQ(Items(form), (QStringList{"*Internet Explorer (Wine)", "Firefox (default)", "-",
                                        "Other cache folder..."}));
}

// Each browser cache's folder is its item's tooltip, and the open menu shows it.
TEST_F(CacheMenuTest, AnItemsTooltipShowsItsFolder)
{
    prefix.MakeCache("cache");
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& menu = Child<QMenu>(form, "CacheMenu");
    menu.popup(form.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    const QPoint at = menu.actionGeometry(&Item(form, "Firefox (default)")).center();
    QHelpEvent hover(QEvent::ToolTip, at, menu.mapToGlobal(at));
    QApplication::sendEvent(&menu, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(firefox));
    QToolTip::hideText();
    menu.hide();
}

// Without a prefix the Wine cache is offered only when there is no other
// cache at all, and its search then says that there is no prefix.
TEST_F(CacheMenuTest, TheWineCacheIsOfferedWhereAPrefixExistsOrNothingElseDoes)
{
    testsupport::ScopedEnv noPrefix("WINEPREFIX", prefix.Prefix() + "/nowhere");
    {
        MainForm form;
        EXPECT_EQ(Items(form), (QStringList{"*Firefox (default)", "-", "Other cache folder..."}));
    }

    fs::remove_all(home.Path() + "/.cache");
    MainForm bare;
    EXPECT_EQ(Items(bare), (QStringList{"*Internet Explorer (Wine)", "-", "Other cache folder..."}));
    Child<QPushButton>(bare, "SearchButton").click();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().prompt.rfind("No Wine prefix was found: there is no " + prefix.Prefix() +
                                                  "/nowhere/user.reg.",
                                              0),
              0u);
}

// Without a Wine prefix the first search lists the browser's pictures, named
// from their addresses, and Properties says where each came from.
TEST_F(CacheMenuTest, WithoutAPrefixTheBrowserCacheIsSearched)
{
    testsupport::ScopedEnv noPrefix("WINEPREFIX", prefix.Prefix() + "/nowhere");
    MainForm form;
    EXPECT_EQ(Items(form).value(0), "*Firefox (default)");

    Child<QPushButton>(form, "SearchButton").click();
    auto& list = Child<CheckListBox>(form, "ImageList");
    ASSERT_EQ(list.count(), 1);
    // The name decoded as the export decodes it, extension kept.
    EXPECT_EQ(list.item(0)->text(), "sun set.png?w=2");
    EXPECT_EQ(list.item(0)->toolTip(), "http://pics.test/gallery/sun%20set.png?w=2\nimage/png");

    list.setCurrentRow(0);
    Child<QPushButton>(form, "PropertiesButton").click();
    const std::string folder = firefox + "/entries";
    const std::string file = firefoxfixture::EntryFileName(firefoxfixture::Key("http://pics.test/gallery/sun%20set.png?w=2"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The first line names the entry as the list does; Filename is its file.
    EXPECT_EQ(boxes.shown[0].prompt, "Properties of sun set.png?w=2\rPath: " + folder + "\rFilename: " + file +
                                         "\rFull Path and Filename: " + folder + "/" + file +
                                         "\rAddress: http://pics.test/gallery/sun%20set.png?w=2\r"
                                         "Content-Type: image/png\rLast used: 2026-12-13 02:38:27 UTC\r"
                                         "Picture: PNG, 7 x 5 pixels\r");

    Child<QPushButton>(form, "PreviewButton").click();
    EXPECT_EQ(Child<QWidget>(form, "PreviewPicture").size(), QSize(7, 5));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// What the search could not read is told in one warning box after it; the
// pictures it could read are listed.
TEST_F(CacheMenuTest, SearchWarnsOnceOfWhatItCouldNotRead)
{
    prefix.MakeCache("cache");
    std::vector<simplecachefixture::FolderEntry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].entry.key = "1/0/_dk_http://pics.test http://pics.test http://pics.test/" + std::to_string(i) + ".png";
        entries[i].entry.body = pngfixture::Encode({.width = 4, .height = 3, .seed = static_cast<std::uint32_t>(i)});
    }
    entries[1].entry.response.version = 4;
    entries[2].entry.response.version = 4;
    ASSERT_TRUE(simplecachefixture::WriteCacheFolder(home.Path() + "/.cache/chromium/Default/Cache/Cache_Data", entries));
    MainForm form;
    Item(form, "Chromium (Default)").trigger();

    Child<QPushButton>(form, "SearchButton").click();

    EXPECT_EQ(Child<CheckListBox>(form, "ImageList").count(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (platform::RecordingMessageBox::Entry{
                                  "Part of the cache could not be read; the images in it are not listed:\r"
                                  "2 entries skipped: their response records are of a version Glintrove does not "
                                  "know.\r",
                                  platform::vbExclamation, "Warning"}));
}

TEST_F(CacheMenuTest, TheChoiceIsKeptBetweenRuns)
{
    prefix.MakeCache("cache");
    {
        MainForm form;
        Item(form, "Firefox (default)").trigger();
        EXPECT_EQ(Items(form).value(1), "*Firefox (default)");
    }
    MainForm again;
    EXPECT_EQ(Items(again).value(1), "*Firefox (default)");
}

// A remembered cache that cannot be found (a stick not plugged in yet) gives
// way to the default for one run, with one word, and stays remembered until
// the user chooses another.
TEST_F(CacheMenuTest, AMissingRememberedCacheIsKeptAndNamedOnce)
{
    prefix.MakeCache("cache");
    const auto setting = [](const char* key) {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove");
        return settings.value(QString("Cache/") + key).toString().toStdString();
    };
    testsupport::TempDir stick;
    const std::string handChosen = stick.Path() + "/cache2";
    fs::create_directories(handChosen);
    fs::copy(firefox, handChosen, fs::copy_options::recursive);
    const struct {
        const char* what;
        std::string folder;  // of the cache chosen, which then goes
        std::string text;    // the box's
    } cases[] = {
        {"a cache the menu lists", firefox,
         "Firefox (default) cannot be found now: " + firefox +
             ".\rSearch reads Internet Explorer (Wine) this time; Firefox (default) stays the choice for the next "
             "run."},
        {"a folder chosen by hand", handChosen,
         handChosen + " cannot be found now.\rSearch reads Internet Explorer (Wine) this time; " + handChosen +
             " stays the choice for the next run."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        {
            MainForm form;
            form.Caches().Choose(*IdentifyCacheFolder(c.folder));
        }
        const std::string saved = c.folder + ".away";
        fs::rename(c.folder, saved);
        {
            MainForm form;
            EXPECT_EQ(Items(form).value(0), "*Internet Explorer (Wine)");
            EXPECT_TRUE(boxes.shown.empty());
            // Said once the window shows, and only once.
            for (int shown = 0; shown < 2; ++shown) {
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
                QTest::qWait(20);
                form.hide();
            }
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0], (platform::RecordingMessageBox::Entry{c.text, 48, "Warning"}));
            EXPECT_EQ(setting("Folder"), c.folder);
        }
        fs::rename(saved, c.folder);
        MainForm back;
        back.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
        QTest::qWait(20);
        EXPECT_EQ(back.Caches().Chosen().folder, c.folder);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }

    // A choice in the menu changes it.
    MainForm form;
    Item(form, "Internet Explorer (Wine)").trigger();
    EXPECT_EQ(setting("Kind"), "wine");
    EXPECT_EQ(setting("Folder"), "");
}

// A remembered Wine cache whose prefix has gone names the registry file it lacks.
TEST_F(CacheMenuTest, AMissingPrefixIsNamedByItsRegistryFile)
{
    prefix.MakeCache("cache");
    {
        MainForm form;
        Item(form, "Internet Explorer (Wine)").trigger();
    }
    testsupport::ScopedEnv noPrefix("WINEPREFIX", prefix.Prefix() + "/unmounted");
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(20);
    EXPECT_EQ(Items(form), (QStringList{"*Firefox (default)", "-", "Other cache folder..."}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt, "Internet Explorer (Wine) cannot be found now: " + prefix.Prefix() +
                                         "/unmounted/user.reg.\rSearch reads Firefox (default) this time; Internet "
                                         "Explorer (Wine) stays the choice for the next run.");
}

TEST_F(CacheMenuTest, OtherCacheFolderTakesACacheAndRefusesAnythingElse)
{
    prefix.MakeCache("cache");
    MainForm form;
    const auto choose = [&](const std::string& folder) {
        uitest::OnNextModal([folder](QDialog& dialog) {
            ASSERT_TRUE(Child<FolderListBox>(dialog, "DirList").SetPath(QString::fromStdString(folder)));
            Child<QPushButton>(dialog, "OkButton").click();
        });
        Item(form, "Other cache folder...").trigger();
    };

    choose(home.Path());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt.rfind("The folder " + home.Path() + " holds no web cache that Glintrove reads.", 0),
              0u);
    EXPECT_EQ(boxes.shown[0].style, 48);
    EXPECT_EQ(Items(form).value(0), "*Internet Explorer (Wine)");

    // The profile folder of a cache the menu lists already: that item is checked.
    choose(home.Path() + "/.cache/mozilla/firefox/x1y2z3.default");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Items(form), (QStringList{"Internet Explorer (Wine)", "*Firefox (default)", "-", "Other cache folder..."}));

    // A cache elsewhere gets an item of its own, named by its folder.
    testsupport::TempDir elsewhere;
    const std::string copied = elsewhere.Path() + "/saved/cache2";
    fs::create_directories(copied);
    fs::copy(firefox, copied, fs::copy_options::recursive);
    choose(elsewhere.Path() + "/saved");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Items(form), (QStringList{"Internet Explorer (Wine)", "Firefox (default)",
                                        "*" + QString::fromStdString(elsewhere.Path() + "/saved"), "-",
                                        "Other cache folder..."}));
    Child<QPushButton>(form, "SearchButton").click();
    EXPECT_EQ(Child<CheckListBox>(form, "ImageList").count(), 1);
}

} // namespace
