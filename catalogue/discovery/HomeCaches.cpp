#include "HomeCaches.h"

#include "CacheFolder.h"
#include "CaseFold.h"
#include "DirectoryListing.h"
#include "FileTimes.h"
#include "FirefoxProfiles.h"
#include "PathJoin.h"
#include "RegularFile.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

namespace {

using platform::EntryKind;
using platform::JoinPath;

// A profiles.ini is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kLargestProfilesIni = 1 << 20;

// Chromium's folders that hold other caches than the web cache, whatever
// their layout.
constexpr std::string_view kNotWebCaches[] = {"Code Cache", "GPUCache", "DawnWebGPUCache", "DawnGraphiteCache",
                                              "No_Vary_Search"};

// The folders Chromium-based browsers keep under the cache folder (a vendor
// folder first where they have one), and the names they go by.
struct KnownBrowser {
    std::string_view folder;
    std::string_view name;
};
constexpr KnownBrowser kBrowsers[] = {
    {"chromium", "Chromium"},
    {"google-chrome", "Google Chrome"},
    {"google-chrome-beta", "Google Chrome Beta"},
    {"google-chrome-unstable", "Google Chrome Dev"},
    {"google-chrome-canary", "Google Chrome Canary"},
    {"BraveSoftware/Brave-Browser", "Brave"},
    {"BraveSoftware/Brave-Browser-Beta", "Brave Beta"},
    {"BraveSoftware/Brave-Browser-Nightly", "Brave Nightly"},
    {"microsoft-edge", "Microsoft Edge"},
    {"microsoft-edge-beta", "Microsoft Edge Beta"},
    {"microsoft-edge-dev", "Microsoft Edge Dev"},
    {"vivaldi", "Vivaldi"},
    {"vivaldi-snapshot", "Vivaldi Snapshot"},
    {"opera", "Opera"},
    {"opera-beta", "Opera Beta"},
    {"opera-developer", "Opera Developer"},
    {"yandex-browser", "Yandex Browser"},
    {"thorium", "Thorium"},
};

bool IsWebCacheName(std::string_view name)
{
    return std::find(std::begin(kNotWebCaches), std::end(kNotWebCaches), name) == std::end(kNotWebCaches);
}

// lstat only: a link is no folder, so none is followed.
bool IsFolder(const std::string& path) { return platform::ModificationTimeMicros(path, EntryKind::Folder).has_value(); }

// The real folders in folder (no links), sorted; none when it cannot be read.
std::vector<std::string> Folders(const std::string& folder)
{
    std::vector<std::string> names;
    platform::ListEntries(folder, EntryKind::Folder, {}, names);
    return names;
}

// A Chromium profile's or Electron application's cache: its
// Cache/Cache_Data, or Cache itself in caches made before Cache_Data.
struct ProfileCache {
    std::string folder;
    EntryStore store = EntryStore::File;
};

std::optional<ProfileCache> CacheOfProfile(const std::string& profile)
{
    std::string cache = JoinPath(profile, "Cache");
    if (!IsFolder(cache))
        return std::nullopt;
    if (std::string data = JoinPath(cache, "Cache_Data"); IsFolder(data))
        cache = std::move(data);
    const auto store = ChromiumStoreOf(cache);
    if (!store)
        return std::nullopt;
    return ProfileCache{std::move(cache), *store};
}

std::int64_t LastUsed(const std::string& folder, std::string_view inner)
{
    const std::int64_t outer = platform::ModificationTimeMicros(folder).value_or(0);
    return std::max(outer, platform::ModificationTimeMicros(JoinPath(folder, inner)).value_or(0));
}

bool IsFirefoxCache(const std::string& cache2) { return IsFolder(cache2) && IsFolder(JoinPath(cache2, "entries")); }

std::string_view WithoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// The profiles one profiles.ini lists, and the folder it sits in (where
// relative paths start).
struct ProfileList {
    std::string folder;
    std::vector<FirefoxProfile> profiles;
};

class Finder {
public:
    std::vector<FoundCache> Take() &&;
    void CacheRoot(const std::string& root, const std::vector<std::string>& iniFolders);
    void ConfigRoot(const std::string& root);

private:
    void Add(CacheKind kind, std::string name, const std::string& folder, std::string_view inner,
             EntryStore store = EntryStore::File);
    void Firefox(const std::string& root, const std::vector<ProfileList>& lists);
    void ChromiumUserData(const std::string& folder, std::string_view browser);
    void ChromiumFolder(const std::string& folder, std::string_view path);

    std::vector<FoundCache> found_;
    std::set<std::string> seen_;
};

void Finder::Add(CacheKind kind, std::string name, const std::string& folder, std::string_view inner,
                 EntryStore store)
{
    // The same folder can be reached twice (the XDG folders pointing into
    // each other, a profile listed both ways): list it once.
    if (seen_.insert(folder).second)
        found_.push_back({kind, std::move(name), folder, LastUsed(folder, inner), store});
}

std::vector<FoundCache> Finder::Take() &&
{
    const auto rank = [](CacheKind kind) {
        return kind == CacheKind::Firefox ? 0 : kind == CacheKind::Chromium ? 1 : 2;
    };
    std::vector<std::tuple<int, std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < found_.size(); ++i)
        keys.emplace_back(rank(found_[i].kind), platform::FoldCase(found_[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const FoundCache& x = found_[std::get<2>(a)];
        const FoundCache& y = found_[std::get<2>(b)];
        return std::tie(std::get<0>(a), std::get<1>(a), x.name, x.folder) <
               std::tie(std::get<0>(b), std::get<1>(b), y.name, y.folder);
    });
    std::vector<FoundCache> sorted;
    sorted.reserve(found_.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(found_[std::get<2>(key)]));
    return sorted;
}

std::vector<ProfileList> ReadProfileLists(const std::vector<std::string>& iniFolders)
{
    std::vector<ProfileList> lists;
    for (const std::string& folder : iniFolders) {
        std::vector<unsigned char> bytes;
        // The file may be a link (kept with the user's other settings); it
        // is only read, and only for names.
        if (platform::ReadRegularFile(JoinPath(folder, "profiles.ini"), platform::LinkPolicy::Follow,
                                      kLargestProfilesIni, bytes))
            lists.push_back({folder, ParseProfilesIni(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                       bytes.size()))});
    }
    return lists;
}

// The profile a cache folder name belongs to: Path= is that name (relative to
// profiles.ini's folder) or that folder written out in full.
std::string ProfileName(const std::vector<ProfileList>& lists, const std::string& folderName)
{
    for (const ProfileList& list : lists) {
        for (const FirefoxProfile& profile : list.profiles) {
            const std::string_view path = WithoutTrailingSlashes(profile.path);
            const bool same = profile.isRelative ? path == folderName : path == JoinPath(list.folder, folderName);
            if (same && !profile.name.empty())
                return profile.name;
        }
    }
    return ProfileNameFromFolder(folderName);
}

void Finder::Firefox(const std::string& root, const std::vector<ProfileList>& lists)
{
    for (const std::string& profile : Folders(root)) {
        const std::string cache2 = JoinPath(JoinPath(root, profile), "cache2");
        if (IsFirefoxCache(cache2))
            Add(CacheKind::Firefox, "Firefox (" + ProfileName(lists, profile) + ")", cache2, "entries");
    }
}

void Finder::ChromiumUserData(const std::string& folder, std::string_view browser)
{
    for (const std::string& profile : Folders(folder)) {
        if (!IsWebCacheName(profile))
            continue;
        if (const auto cache = CacheOfProfile(JoinPath(folder, profile)))
            Add(CacheKind::Chromium, std::string(browser) + " (" + profile + ")", cache->folder, "index-dir",
                cache->store);
    }
}

// A folder of the cache root as a Chromium-based browser's: a known one by
// its table name; an unknown one by its own name, once its Default profile
// shows a cache (so that unrelated folders cost a few stats, no listing).
// path is the folder relative to the root ("vivaldi", "BraveSoftware/...").
void Finder::ChromiumFolder(const std::string& folder, std::string_view path)
{
    for (const KnownBrowser& browser : kBrowsers) {
        if (browser.folder == path) {
            ChromiumUserData(folder, browser.name);
            return;
        }
        // A vendor's folder: each browser of theirs one level down.
        if (browser.folder.starts_with(path) && browser.folder.size() > path.size() &&
            browser.folder[path.size()] == '/') {
            for (const std::string& inner : Folders(folder)) {
                if (IsWebCacheName(inner))
                    ChromiumFolder(JoinPath(folder, inner), JoinPath(path, inner));
            }
            return;
        }
    }
    const std::string standard = JoinPath(folder, "Default");
    if (IsFolder(standard) && CacheOfProfile(standard))
        ChromiumUserData(folder, path.substr(path.rfind('/') + 1));
}

void Finder::CacheRoot(const std::string& root, const std::vector<std::string>& iniFolders)
{
    const std::vector<ProfileList> lists = ReadProfileLists(iniFolders);
    for (const std::string& name : Folders(root)) {
        const std::string folder = JoinPath(root, name);
        if (name == "mozilla") {
            const std::string firefox = JoinPath(folder, "firefox");
            if (IsFolder(firefox))
                Firefox(firefox, lists);
        } else if (IsWebCacheName(name)) {
            ChromiumFolder(folder, name);
        }
    }
    // Profiles kept outside the folder of profiles.ini (Path= written out in
    // full) keep their cache2 inside.
    for (const ProfileList& list : lists) {
        for (const FirefoxProfile& profile : list.profiles) {
            const std::string_view path = WithoutTrailingSlashes(profile.path);
            if (profile.isRelative || !path.starts_with('/') || path.starts_with(list.folder + "/"))
                continue;
            const std::string cache2 = JoinPath(path, "cache2");
            if (!IsFirefoxCache(cache2))
                continue;
            const std::string name =
                profile.name.empty() ? ProfileNameFromFolder(path.substr(path.rfind('/') + 1)) : profile.name;
            Add(CacheKind::Firefox, "Firefox (" + name + ")", cache2, "entries");
        }
    }
}

void Finder::ConfigRoot(const std::string& root)
{
    for (const std::string& application : Folders(root)) {
        if (!IsWebCacheName(application))
            continue;
        if (const auto cache = CacheOfProfile(JoinPath(root, application)))
            Add(CacheKind::Chromium, application, cache->folder, "index-dir", cache->store);
    }
}

// folder/a/b/..., each level a real folder (not a link); empty when not.
std::string RealFolder(std::string folder, std::initializer_list<std::string_view> levels)
{
    for (const std::string_view level : levels) {
        folder = JoinPath(folder, level);
        if (!IsFolder(folder))
            return {};
    }
    return folder;
}

} // namespace

std::vector<FoundCache> FindBrowserCaches(const std::string& home, const std::string& xdgCacheHome,
                                          const std::string& xdgConfigHome)
{
    Finder finder;
    const std::string cacheHome = !xdgCacheHome.empty() ? xdgCacheHome : home.empty() ? "" : JoinPath(home, ".cache");
    const std::string configHome =
        !xdgConfigHome.empty() ? xdgConfigHome : home.empty() ? "" : JoinPath(home, ".config");

    // The starting folders are taken as given, links included: users move
    // them elsewhere. Below them, nothing is followed.
    std::vector<std::string> iniFolders;
    if (!home.empty())
        iniFolders.push_back(JoinPath(home, ".mozilla/firefox"));
    if (!configHome.empty())
        iniFolders.push_back(JoinPath(configHome, "mozilla/firefox"));
    if (!cacheHome.empty())
        finder.CacheRoot(cacheHome, iniFolders);
    if (!configHome.empty())
        finder.ConfigRoot(configHome);
    if (home.empty())
        return std::move(finder).Take();

    const std::string snaps = RealFolder(home, {"snap"});
    for (const std::string& snap : snaps.empty() ? std::vector<std::string>() : Folders(snaps)) {
        const std::string cache = RealFolder(JoinPath(snaps, snap), {"common", ".cache"});
        if (!cache.empty())
            finder.CacheRoot(cache, {JoinPath(snaps, snap + "/common/.mozilla/firefox")});
    }
    const std::string flatpaks = RealFolder(home, {".var", "app"});
    for (const std::string& app : flatpaks.empty() ? std::vector<std::string>() : Folders(flatpaks)) {
        const std::string base = JoinPath(flatpaks, app);
        const std::string config = RealFolder(base, {"config"});
        const std::string cache = RealFolder(base, {"cache"});
        if (!cache.empty())
            finder.CacheRoot(cache, {JoinPath(base, ".mozilla/firefox"), JoinPath(base, "config/mozilla/firefox")});
        if (!config.empty())
            finder.ConfigRoot(config);
    }
    return std::move(finder).Take();
}
