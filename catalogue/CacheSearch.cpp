/*
 * Works out which web cache a folder named by the user holds, and sends the search to the reader
 * for that kind. IdentifyCacheFolder trims trailing separators, then tries the Firefox layouts,
 * then the Chromium ones through ChromiumStoreOf, then Wine's Content.IE5. It returns the first
 * kind that fits, with the folder the reader should open, which may be a sub-folder of the named
 * folder or its parent. SearchCache gives Firefox and Chromium choices to FindBrowserCacheImages
 * and gives Wine choices to MAinModule.
 */
#include "CacheSearch.h"

#include "BrowserCacheSearch.h"
#include "ChromiumCacheFolder.h"
#include "FolderStream.h"
#include "PathJoin.h"

#include <string_view>

namespace {

using platform::KindOfPath;
using platform::LinkPolicy;
using platform::PathKind;

// Links are not followed, so a link named entries, cache2, Cache_Data or Content.IE5 does not
// count as the folder it points to.
bool IsFolder(const std::string& path) { return KindOfPath(path, LinkPolicy::NoFollow) == PathKind::Folder; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; every other byte must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view LastComponent(std::string_view path)
{
    // Trailing separators are dropped first, so "a/b/" gives "b"; a lone "/" is kept and gives an
    // empty name.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Parent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // A slash at position 0 means the parent is the root: "/a" gives "/", "/a/b" gives "/a", and
    // "a" gives ".".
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

std::optional<CacheChoice> IdentifyCacheFolder(const std::string& named, std::string* why)
{
    const std::string folder = Trimmed(named);
    // The named folder may itself be a link, but the folders looked for inside it may not be; a
    // name that is not a folder at all goes straight to the error.
    if (KindOfPath(folder, LinkPolicy::Follow) == PathKind::Folder) {
        // A folder that fits more than one layout is taken as the first kind checked; "entries"
        // and "cache2" must match in case, but Content.IE5 need not.
        const std::string_view name = LastComponent(folder);
        // Firefox: cache2, its entries folder, or the profile folder holding cache2.
        if (name == "entries" && LastComponent(Parent(folder)) == "cache2")
            return CacheChoice{CacheKind::Firefox, Parent(folder), {}, EntryStore::File};
        if (IsFirefoxCache2(folder))
            return CacheChoice{CacheKind::Firefox, folder, {}, EntryStore::File};
        if (const std::string cache2 = platform::JoinPath(folder, "cache2"); IsFolder(cache2) && IsFirefoxCache2(cache2))
            return CacheChoice{CacheKind::Firefox, cache2, {}, EntryStore::File};
        // Chromium: the cache folder, or the Cache folder holding Cache_Data.
        if (const auto store = ChromiumStoreOf(folder))
            return CacheChoice{CacheKind::Chromium, folder, {}, *store};
        if (const std::string data = platform::JoinPath(folder, "Cache_Data"); IsFolder(data)) {
            if (const auto store = ChromiumStoreOf(data))
                return CacheChoice{CacheKind::Chromium, data, {}, *store};
        }
        // Wine: Content.IE5, or the folder holding it.
        if (EqualsNoCase(name, "Content.IE5"))
            return CacheChoice{CacheKind::Wine, folder, {}, EntryStore::File};
        if (const std::string ie5 = platform::JoinPath(folder, "Content.IE5"); IsFolder(ie5))
            return CacheChoice{CacheKind::Wine, ie5, {}, EntryStore::File};
    }
    if (why)
        *why = "The folder " + named +
               " holds no web cache that Glintrove reads. Choose a Firefox cache2 folder (or its entries folder, "
               "or the profile folder holding it), a Chromium cache folder (Cache_Data, or the Cache folder "
               "holding it), or a Wine cache folder (Content.IE5, or the folder holding it).";
    return std::nullopt;
}

MAinModule::SearchOutcome SearchCache(const CacheChoice& cache, platform::FolderList& Dir1, platform::FileList& File1,
                                      MAinModule::SearchMode mode)
{
    switch (cache.kind) {
    case CacheKind::Firefox:
    case CacheKind::Chromium:
        return FindBrowserCacheImages(cache.kind, cache.folder, cache.store);
    case CacheKind::Wine:
        break;
    }
    if (cache.folder.empty())
        return MAinModule::FindCachedImages(Dir1, File1, mode);
    return MAinModule::FindCachedImagesIn(cache.folder, Dir1, File1, mode);
}

std::string_view CacheKindWord(CacheKind kind)
{
    switch (kind) {
    case CacheKind::Firefox:
        return "firefox";
    case CacheKind::Chromium:
        return "chromium";
    case CacheKind::Wine:
        break;
    }
    // Wine, and any value outside the three listed, gives "wine".
    return "wine";
}
