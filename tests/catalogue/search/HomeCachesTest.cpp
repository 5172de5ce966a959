/*
 * Tests FindBrowserCaches by building a throwaway home with FixtureHome, laying out cache folders,
 * profiles.ini files and directory links, and comparing what the finder reports. Found turns each
 * FoundCache into a kind letter plus name and a folder relative to the home, so the expected lists
 * stay fixed whatever the temporary path is. Other tests check several more things: a folder is
 * listed exactly when IdentifyCacheFolder takes it, set XDG folders replace the defaults, a cache
 * is dated by the newer of two folders, and a sample home beside the source tree yields two
 * caches.
 */
#include "HomeCaches.h"

#include "ChosenCacheSearch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

// A home folder laid out as the browsers lay theirs out.
class FixtureHome {
public:
    // Joins with a single "/" and normalises nothing, so relative must not start with one; File
    // and Link both build their paths here.
    std::string Path(const std::string& relative) const { return dir_.Path() + "/" + relative; }
    const std::string& Root() const { return dir_.Path(); }

    // Missing parent folders are created first, because ofstream does not create them. The text
    // defaults to "x" since most checks need only the file to exist; the identification cases
    // below pass their own index text.
    void File(const std::string& relative, const std::string& text = "x") const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next fixture call or search.
        std::ofstream(Path(relative)) << text;
    }
    // A Simple Cache as Chromium writes it today, or without index-dir as
    // older caches (and a cache still being set up) are.
    void SimpleCache(const std::string& relative, bool withIndexDir = true) const
    {
        // An index with an entry file beside it; the expectations show that an index with nothing
        // beside it is not taken as a cache.
        File(relative + "/index");
        File(relative + "/8b4ac06beba1236f_0");
        if (withIndexDir)
            File(relative + "/index-dir/the-real-index");
    }
    // One entry under cache2/entries; the finder reports profile + "/cache2", and a cache2 holding
    // only an index is expected to be absent.
    void FirefoxCache(const std::string& profile) const { File(profile + "/cache2/entries/39459987E93F990DB150"); }
    // Makes a directory symlink at relative that points to the absolute path of target, creating
    // the link's parent folders first.
    void Link(const std::string& relative, const std::string& target) const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        fs::create_directory_symlink(Path(target), Path(relative));
    }

private:
    testsupport::TempDir dir_;
};

using Listing = std::vector<std::pair<std::string, std::string>>;  // name, folder below the home

// The listing keeps the finder's order, so each comparison checks order as well as content.
// Folders below the home lose the home prefix: with root /tmp/h, /tmp/h/.config/oldapp/Cache
// becomes .config/oldapp/Cache, while folders elsewhere stay absolute.
Listing Found(const FixtureHome& home, const std::string& xdgCache = "", const std::string& xdgConfig = "")
{
    Listing listing;
    for (const FoundCache& cache : FindBrowserCaches(home.Root(), xdgCache, xdgConfig)) {
        std::string folder = cache.folder;
        // Matching root plus "/" keeps a sibling such as /tmp/h2 from being cut as if it lay
        // inside /tmp/h.
        if (folder.starts_with(home.Root() + "/"))
            folder.erase(0, home.Root().size() + 1);
        // Any kind other than CacheKind::Firefox and CacheKind::Chromium is shown as W.
        const char* kind = cache.kind == CacheKind::Firefox ? "F " : cache.kind == CacheKind::Chromium ? "C " : "W ";
        listing.emplace_back(kind + cache.name, folder);
    }
    return listing;
}

TEST(HomeCaches, FindsEachBrowserFamilyInItsKnownPlaces)
{
    // The CRLF line endings of Profile0 must still yield the name Work for this relative profile
    // path.
    FixtureHome home;
    // Firefox: named from either profiles.ini, else from the folder name.
    home.File(".mozilla/firefox/profiles.ini",
              "[General]\nStartWithLastProfile=1\n\n"
              "[Profile0]\r\nName=Work\r\nIsRelative=1\r\nPath=ab12cd34.default-release\r\n");
    // Absolute profile paths (IsRelative=0) point at caches outside the usual cache folder.
    // Profile2 has no Name and a trailing slash, so its name, stick, comes from the folder name
    // after its first dot.
    home.File(".config/mozilla/firefox/profiles.ini",
              "[Profile0]\nName=Developer\nIsRelative=0\nPath=" + home.Path(".config/mozilla/firefox/q1w2.dev") +
                  "\n[Profile1]\nName=Portable\nIsRelative=0\nPath=" + home.Path("usb/portable") +
                  "\n[Profile2]\nIsRelative=0\nPath=" + home.Path("usb/k3j4.stick") + "/\n");
    home.FirefoxCache(".cache/mozilla/firefox/ab12cd34.default-release");
    home.FirefoxCache(".cache/mozilla/firefox/5t0eo8vr.default-esr");
    home.FirefoxCache(".cache/mozilla/firefox/q1w2.dev");
    home.FirefoxCache("usb/portable");
    home.FirefoxCache("usb/k3j4.stick");
    // A cache2 with an index but no entries folder is expected to be absent.
    home.File(".cache/mozilla/firefox/nocache.default/cache2/index");  // no entries folder
    // This profile is named Snappy from the profiles.ini inside the snap's own .mozilla folder.
    home.FirefoxCache("snap/firefox/common/.cache/mozilla/firefox/s1.default");
    home.File("snap/firefox/common/.mozilla/firefox/profiles.ini",
              "[Profile0]\nName=Snappy\nIsRelative=1\nPath=s1.default\n");
    // No profiles.ini matches here, so the name falls back to the part after the first dot:
    // default-release.
    home.FirefoxCache(".var/app/org.mozilla.firefox/cache/mozilla/firefox/f1.default-release");
    // Chromium-based browsers, with and without Cache_Data, known and not.
    home.SimpleCache(".cache/chromium/Default/Cache/Cache_Data");
    // A Cache folder without Cache_Data and without index-dir is still listed, named Profile 1.
    home.SimpleCache(".cache/chromium/Profile 1/Cache", false);
    home.SimpleCache(".cache/google-chrome/Profile 2/Cache/Cache_Data");
    home.SimpleCache(".cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data");
    // A browser folder the finder does not know is listed under its folder name as written.
    home.SimpleCache(".cache/newbrowser/Default/Cache/Cache_Data");
    home.SimpleCache(".cache/newbrowser/Work/Cache/Cache_Data");
    // An index alone in a known browser folder is not listed.
    home.File(".cache/vivaldi/Default/Cache/Cache_Data/index");  // nothing beside the index
    home.SimpleCache("snap/chromium/common/.cache/chromium/Default/Cache/Cache_Data");
    home.SimpleCache(".var/app/com.google.Chrome/cache/google-chrome/Default/Cache/Cache_Data");
    // Electron applications.
    home.SimpleCache(".config/Slack/Cache/Cache_Data");
    home.SimpleCache(".config/oldapp/Cache", false);
    home.SimpleCache(".var/app/com.slack.Slack/config/Slack/Cache/Cache_Data");
    // Chromium's other caches, in Simple Cache layout too.
    home.SimpleCache(".cache/chromium/Default/Code Cache/js");
    home.SimpleCache(".config/Slack/Code Cache/js");
    home.SimpleCache(".config/Slack/GPUCache");
    home.SimpleCache(".config/Slack/DawnWebGPUCache");
    home.SimpleCache(".config/GPUCache/Cache/Cache_Data");
    home.SimpleCache(".cache/chromium/No_Vary_Search/Cache/Cache_Data");
    // Links, at each level, to caches that are listed elsewhere or not at all.
    home.SimpleCache("elsewhere/profile/Cache/Cache_Data");
    home.FirefoxCache("elsewhere/fxprofile");
    home.Link(".cache/chromium/Linked", "elsewhere/profile");
    home.Link(".cache/google-chrome/Default/Cache/Cache_Data", "elsewhere/profile/Cache/Cache_Data");
    home.Link(".config/LinkedApp", "elsewhere/profile");
    home.Link(".cache/mozilla/firefox/lnk.default", "elsewhere/fxprofile");
    home.SimpleCache("elsewhere/snap/common/.cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data");
    home.Link("snap/brave", "elsewhere/snap");
    // Caches deep in unrelated trees.
    home.SimpleCache("Documents/a/b/c/.cache/chromium/Default/Cache/Cache_Data");
    home.SimpleCache(".cache/deep/x/y/Default/Cache/Cache_Data");
    home.FirefoxCache(".local/share/mozilla/firefox/old.default");

    // In the order expected, every F row comes before the C rows. Names sort without regard to
    // case (stick before Work, newbrowser before oldapp), and equal names sort by folder.
    const Listing expected = {
        {"F Firefox (default-esr)", ".cache/mozilla/firefox/5t0eo8vr.default-esr/cache2"},
        {"F Firefox (default-release)", ".var/app/org.mozilla.firefox/cache/mozilla/firefox/f1.default-release/cache2"},
        {"F Firefox (Developer)", ".cache/mozilla/firefox/q1w2.dev/cache2"},
        {"F Firefox (Portable)", "usb/portable/cache2"},
        {"F Firefox (Snappy)", "snap/firefox/common/.cache/mozilla/firefox/s1.default/cache2"},
        {"F Firefox (stick)", "usb/k3j4.stick/cache2"},
        {"F Firefox (Work)", ".cache/mozilla/firefox/ab12cd34.default-release/cache2"},
        {"C Brave (Default)", ".cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data"},
        {"C Chromium (Default)", ".cache/chromium/Default/Cache/Cache_Data"},
        {"C Chromium (Default)", "snap/chromium/common/.cache/chromium/Default/Cache/Cache_Data"},
        {"C Chromium (Profile 1)", ".cache/chromium/Profile 1/Cache"},
        {"C Google Chrome (Default)", ".var/app/com.google.Chrome/cache/google-chrome/Default/Cache/Cache_Data"},
        {"C Google Chrome (Profile 2)", ".cache/google-chrome/Profile 2/Cache/Cache_Data"},
        {"C newbrowser (Default)", ".cache/newbrowser/Default/Cache/Cache_Data"},
        {"C newbrowser (Work)", ".cache/newbrowser/Work/Cache/Cache_Data"},
        {"C oldapp", ".config/oldapp/Cache"},
        {"C Slack", ".config/Slack/Cache/Cache_Data"},
        {"C Slack", ".var/app/com.slack.Slack/config/Slack/Cache/Cache_Data"},
    };
    EXPECT_EQ(Found(home), expected);
}

// The look over the machine and a folder named with --cache follow one rule:
// a cache listed is one --cache takes, in the same format.
TEST(HomeCaches, ListsAChromiumCacheExactlyWhenItsFolderIsTaken)
{
    // Each case writes its files under .config/<application>/Cache/Cache_Data. store is the
    // EntryStore both the finder and IdentifyCacheFolder must report, or nullopt when neither may
    // accept the folder.
    FixtureHome home;
    const struct {
        const char* application;
        std::vector<std::pair<const char*, const char*>> files;
        std::optional<EntryStore> store;
    } cases[] = {
        {"Simple", {{"index", "x"}, {"index-dir/the-real-index", "x"}}, EntryStore::File},
        {"SimpleOld", {{"index", "x"}, {"8b4ac06beba1236f_0", "x"}}, EntryStore::File},
        {"Blockfile", {{"index", "x"}, {"data_1", "x"}}, EntryStore::Blockfile},
        {"Sqlite", {{"index", "SQLCache with more"}, {"sqldb0", "x"}}, EntryStore::Sqlite},
        {"SqliteUnmarked", {{"index", "x"}, {"sqldb0", "x"}}, std::nullopt},
        {"IndexAlone", {{"index", "x"}}, std::nullopt},
    };
    // All six folders go into one home, so a single search below covers every case.
    for (const auto& c : cases)
        for (const auto& [name, text] : c.files)
            home.File(std::string(".config/") + c.application + "/Cache/Cache_Data/" + name, text);

    const std::vector<FoundCache> found = FindBrowserCaches(home.Root(), "", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application);
        const std::string folder = home.Path(std::string(".config/") + c.application + "/Cache/Cache_Data");
        const auto listed = std::find_if(found.begin(), found.end(),
                                         [&](const FoundCache& cache) { return cache.folder == folder; });
        // This is the path --cache takes for a named folder.
        const auto taken = IdentifyCacheFolder(folder);
        // ASSERT rather than EXPECT, so the dereferences below run only when both sides found a
        // cache.
        ASSERT_EQ(listed != found.end(), c.store.has_value());
        ASSERT_EQ(taken.has_value(), c.store.has_value());
        if (c.store) {
            EXPECT_EQ(listed->store, *c.store);
            EXPECT_EQ(taken->store, *c.store);
        }
    }
}

TEST(HomeCaches, TakesTheXdgFoldersWhenSet)
{
    FixtureHome home;
    // These default-place caches are not expected once both XDG folders are given.
    home.SimpleCache(".cache/chromium/Default/Cache/Cache_Data");
    home.SimpleCache(".config/Slack/Cache/Cache_Data");
    home.SimpleCache("xdg/cache/vivaldi/Default/Cache/Cache_Data");
    home.SimpleCache("xdg/config/Signal/Cache/Cache_Data");
    home.FirefoxCache("xdg/cache/mozilla/firefox/x.default");
    // The relative Path with a trailing slash names the profile Mine, read from the XDG config
    // folder's profiles.ini.
    home.File("xdg/config/mozilla/firefox/profiles.ini", "[Profile0]\nName=Mine\nIsRelative=1\nPath=x.default/\n");
    // The starting folders may themselves be links.
    home.Link("xdg/cache-link", "xdg/cache");

    // Folders reached through cache-link keep the link's path rather than the resolved one.
    const Listing expected = {
        {"F Firefox (Mine)", "xdg/cache-link/mozilla/firefox/x.default/cache2"},
        {"C Signal", "xdg/config/Signal/Cache/Cache_Data"},
        {"C Vivaldi (Default)", "xdg/cache-link/vivaldi/Default/Cache/Cache_Data"},
    };
    EXPECT_EQ(Found(home, home.Path("xdg/cache-link"), home.Path("xdg/config")), expected);
    // An empty home with no XDG folders yields no caches.
    EXPECT_TRUE(FindBrowserCaches("", "", "").empty());
}

// Sets both access and modification time to seconds; AT_SYMLINK_NOFOLLOW would change a link
// itself rather than its target. An ASSERT failure here returns only from this helper, and the
// test goes on.
void SetModified(const std::string& path, std::int64_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(HomeCaches, DatesACacheByItsNewestFolder)
{
    FixtureHome home;
    home.SimpleCache(".cache/chromium/Default/Cache/Cache_Data");
    home.SimpleCache(".cache/chromium/Profile 1/Cache/Cache_Data");
    home.FirefoxCache(".cache/mozilla/firefox/a.default");
    // The folder or its inner folder may be the newer, as entries come and go.
    SetModified(home.Path(".cache/chromium/Default/Cache/Cache_Data"), 1700000000);
    SetModified(home.Path(".cache/chromium/Default/Cache/Cache_Data/index-dir"), 1700000500);
    SetModified(home.Path(".cache/chromium/Profile 1/Cache/Cache_Data"), 1700000900);
    SetModified(home.Path(".cache/chromium/Profile 1/Cache/Cache_Data/index-dir"), 1600000000);
    SetModified(home.Path(".cache/mozilla/firefox/a.default/cache2"), 1500000000);
    SetModified(home.Path(".cache/mozilla/firefox/a.default/cache2/entries"), 1500000042);

    std::vector<std::pair<std::string, std::int64_t>> dates;
    // lastUsedMicros is the chosen time in seconds multiplied by 1000000.
    for (const FoundCache& cache : FindBrowserCaches(home.Root(), "", ""))
        dates.emplace_back(cache.name, cache.lastUsedMicros);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"Firefox (default)", 1500000042000000},
        {"Chromium (Default)", 1700000500000000},
        {"Chromium (Profile 1)", 1700000900000000},
    };
    EXPECT_EQ(dates, expected);
}

TEST(HomeCaches, FindsTheCachesOfTheSampleHome)
{
    const fs::path home = fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "browser-cache-sample" / "home";
    if (!fs::is_directory(home))
        GTEST_SKIP() << "no sample home at " << home;
    // canonical resolves any links, so root matches the absolute folders the finder reports; the
    // test is skipped, not failed, when the sample is absent.
    const std::string root = fs::canonical(home).string();
    std::vector<std::pair<std::string, std::string>> found;
    for (const FoundCache& cache : FindBrowserCaches(root, "", ""))
        found.emplace_back(cache.name, cache.folder);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Firefox (default-esr)", root + "/.cache/mozilla/firefox/5t0eo8vr.default-esr/cache2"},
        {"Chromium (Default)", root + "/.cache/chromium/Default/Cache/Cache_Data"},
    };
    EXPECT_EQ(found, expected);
}

} // namespace
