/*
 * Decides which web cache a folder holds and which folder is its root. IdentifyCacheFolder trims
 * trailing slashes, follows a link only at the named folder itself, and tries Firefox layouts,
 * then Chromium (the folder or its Cache_Data), then Wine's Content.IE5; the first match wins.
 * ChromiumStoreOf needs a regular index file and checks the cheap markers before it lists the
 * folder. The helpers below the top never follow links.
 */
#include "CacheFolder.h"

#include "AsciiText.h"
#include "FolderStream.h"
#include "PathJoin.h"
#include "SqliteCache.h"

#include <string_view>

namespace {

using platform::KindOfPath;
using platform::LinkPolicy;
using platform::PathKind;

bool IsFolder(const std::string& path) { return KindOfPath(path, LinkPolicy::NoFollow) == PathKind::Folder; }

std::string_view LastComponent(std::string_view path)
{
    // Trailing slashes go but a lone "/" stays, so "x/cache2/" gives "cache2".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a/b/" gives "a", "/a" gives "/" (slash at 0), and "a" with no slash gives ".".
std::string Parent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

// The folder without trailing separators, so that names join cleanly.
std::string Trimmed(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

bool IsFirefoxCache2(const std::string& folder) { return IsFolder(platform::JoinPath(folder, "entries")); }

} // namespace

std::optional<EntryStore> ChromiumStoreOf(const std::string& folder)
{
    using platform::KindOfPath;
    using platform::LinkPolicy;
    using platform::PathKind;
    const auto isFile = [&folder](const char* name) {
        return KindOfPath(platform::JoinPath(folder, name), LinkPolicy::NoFollow) == PathKind::RegularFile;
    };
    // Every Chromium format keeps an index file, so without it no later test is made.
    if (!isFile("index"))
        return std::nullopt;
    // The SQLite test comes first, so a folder that passes it is not tested for data_1 or
    // index-dir.
    if (IsSqliteCacheFolder(folder))
        return EntryStore::Sqlite;
    if (isFile("data_1"))
        return EntryStore::Blockfile;
    if (KindOfPath(platform::JoinPath(folder, "index-dir"), LinkPolicy::NoFollow) == PathKind::Folder)
        return EntryStore::File;
    // entry holds whether the last name seen ends in "_0". The callback returns false at the first
    // match, so the listing can stop there instead of reading the whole folder.
    bool entry = false;
    platform::ForEachEntry(folder, platform::EntryKind::File, [&entry](int, const char* name) {
        entry = std::string_view(name).ends_with("_0");
        return !entry;
    });
    return entry ? std::optional(EntryStore::File) : std::nullopt;
}

std::optional<CacheChoice> IdentifyCacheFolder(const std::string& named, std::string* why)
{
    // Trimmed so that LastComponent, Parent and JoinPath see no trailing slash; only this top
    // folder may be a link.
    const std::string folder = Trimmed(named);
    if (KindOfPath(folder, LinkPolicy::Follow) == PathKind::Folder) {
        // For example, "/p/cache2/entries/" is trimmed to "/p/cache2/entries", its parent
        // "/p/cache2" ends in cache2, and that parent is returned.
        const std::string_view name = LastComponent(folder);
        // Firefox: cache2, its entries folder, or the profile folder holding cache2.
        if (name == "entries" && LastComponent(Parent(folder)) == "cache2")
            return CacheChoice{CacheKind::Firefox, Parent(folder), {}, EntryStore::File};
        if (IsFirefoxCache2(folder))
            return CacheChoice{CacheKind::Firefox, folder, {}, EntryStore::File};
        // A profile folder: its cache2 must itself hold entries.
        if (const std::string cache2 = platform::JoinPath(folder, "cache2"); IsFolder(cache2) && IsFirefoxCache2(cache2))
            return CacheChoice{CacheKind::Firefox, cache2, {}, EntryStore::File};
        // Chromium: the cache folder, or the Cache folder holding Cache_Data.
        if (const auto store = ChromiumStoreOf(folder))
            return CacheChoice{CacheKind::Chromium, folder, {}, *store};
        // Tried only when the folder itself holds no Chromium store.
        if (const std::string data = platform::JoinPath(folder, "Cache_Data"); IsFolder(data)) {
            if (const auto store = ChromiumStoreOf(data))
                return CacheChoice{CacheKind::Chromium, data, {}, *store};
        }
        // Wine: Content.IE5, or the folder holding it.
        if (platform::EqualsIgnoringAsciiCase(name, "Content.IE5"))
            return CacheChoice{CacheKind::Wine, folder, {}, EntryStore::File};
        if (const std::string ie5 = platform::JoinPath(folder, "Content.IE5"); IsFolder(ie5))
            return CacheChoice{CacheKind::Wine, ie5, {}, EntryStore::File};
    }
    // The message names the folder as the caller wrote it, before trimming.
    if (why)
        *why = "The folder " + named +
               " holds no web cache that Glintrove reads. Choose a Firefox cache2 folder (or its entries folder, "
               "or the profile folder holding it), a Chromium cache folder (Cache_Data, or the Cache folder "
               "holding it), or a Wine cache folder (Content.IE5, or the folder holding it).";
    return std::nullopt;
}

std::string_view CacheKindWord(CacheKind kind)
{
    switch (kind) {
    case CacheKind::Firefox:
        return "firefox";
    case CacheKind::Chromium:
        return "chromium";
    case CacheKind::Wine:
        // Wine falls through to the final return, so any value not listed also gives "wine".
        break;
    }
    return "wine";
}
