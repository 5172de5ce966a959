// Which cache a folder named by the user holds.

#include "ChosenCacheSearch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// IdentifyCacheFolder accepts the cache folder itself, a folder around it, or a folder inside it,
// and reports its kind and the cache folder proper.
TEST(CacheFolder, EachKindIsFoundFromItsFolderOrTheOneAroundIt)
{
    testsupport::TempDir dir;
    const std::string root = dir.Path();
    // A Firefox profile: cache2 holding an entries folder.
    fs::create_directories(root + "/profile/cache2/entries");
    // The Chromium layout with an index file and an index-dir beside it, inside Cache_Data.
    fs::create_directories(root + "/Cache/Cache_Data/index-dir");
    std::ofstream(root + "/Cache/Cache_Data/index") << "marker";
    // A Chromium cache with its index file and an entry file directly in the folder, with no
    // Cache_Data level.
    fs::create_directories(root + "/old/Cache");
    std::ofstream(root + "/old/Cache/index") << "marker";
    std::ofstream(root + "/old/Cache/0123456789abcdef_0") << "entry";
    // A Content.IE5 folder with one subfolder.
    fs::create_directories(root + "/wine/Content.IE5/ABCDEFGH");
    fs::create_directories(root + "/lookalike/index");  // a folder named index is no marker

    const struct {
        std::string named;
        CacheKind kind;
        std::string folder;
    } found[] = {
        {root + "/profile", CacheKind::Firefox, root + "/profile/cache2"},
        {root + "/profile/cache2", CacheKind::Firefox, root + "/profile/cache2"},
        {root + "/profile/cache2/entries/", CacheKind::Firefox, root + "/profile/cache2"},
        {root + "/Cache", CacheKind::Chromium, root + "/Cache/Cache_Data"},
        {root + "/Cache/Cache_Data", CacheKind::Chromium, root + "/Cache/Cache_Data"},
        {root + "/old/Cache", CacheKind::Chromium, root + "/old/Cache"},
        {root + "/wine", CacheKind::Wine, root + "/wine/Content.IE5"},
        {root + "/wine/Content.IE5", CacheKind::Wine, root + "/wine/Content.IE5"},
    };
    // Each named folder must map to the listed kind and cache folder; the trailing slash after
    // entries must not matter.
    for (const auto& c : found) {
        const auto cache = IdentifyCacheFolder(c.named);
        ASSERT_TRUE(cache) << c.named;
        EXPECT_EQ(cache->kind, c.kind) << c.named;
        EXPECT_EQ(cache->folder, c.folder) << c.named;
    }

    // Neither the root holding all these caches lower down, nor a lookalike, a missing path or a
    // file is taken as a cache.
    for (const std::string& named : {root, root + "/lookalike", root + "/missing", root + "/Cache/Cache_Data/index"}) {
        std::string why;
        EXPECT_FALSE(IdentifyCacheFolder(named, &why)) << named;
        // rfind at position 0 tests that why begins with the message, so text after it is allowed.
        EXPECT_EQ(why.rfind("The folder " + named + " holds no web cache that Glintrove reads.", 0), 0u) << why;
    }
}

} // namespace
