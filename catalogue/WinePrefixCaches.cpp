/*
 * Finds Chromium-style caches in a Wine prefix by walking each user's AppData/Local and
 * AppData/Roaming folders. Walk descends folder by folder and keeps the names below the starting
 * folder in components. At each folder named Cache or Cache_Data it asks ChromiumStoreOf for a
 * format. A match is recorded under a name from WineBrowserCacheName and is not descended into.
 * The results are sorted by name, then by folder.
 */
#include "WinePrefixCaches.h"

#include "ChromiumCacheFolder.h"
#include "DirectoryListing.h"
#include "PathJoin.h"

#include <algorithm>

namespace {

// Folders below AppData/Local or Roaming looked at: Vendor/App/User Data/
// Profile/Cache/Cache_Data is six.
constexpr std::size_t MaxDepth = 6;

std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> names;
    platform::ListEntries(folder, platform::EntryKind::Folder, {}, names);
    return names;
}

class Walk {
public:
    explicit Walk(std::vector<FoundCache>& found) : found_(found) {}

    void Visit(const std::string& folder, std::vector<std::string>& components)
    {
        const std::string& name = components.empty() ? std::string() : components.back();
        // A Cache folder holding a recognised Cache_Data is recorded at Cache_Data. Otherwise the
        // folder itself is tried, and if neither is a cache the walk goes on below it.
        if (name == "Cache_Data" || name == "Cache") {
            // Cache holding Cache_Data is found at Cache_Data; neither is descended into further.
            if (name == "Cache" && Take(platform::JoinPath(folder, "Cache_Data"), components, "Cache_Data"))
                return;
            if (Take(folder, components, {}))
                return;
        }
        // The depth check comes after the cache check, so a cache six levels down is still found,
        // but nothing deeper is looked at.
        if (components.size() >= MaxDepth)
            return;
        // The Internet Explorer cache and the temporary files hold many files and no browser cache.
        if (components.size() == 1 && (name == "Temp" || name == "Temporary Internet Files"))
            return;
        if (components.size() == 2 && components[0] == "Microsoft" && name == "Windows")
            return;
        for (const std::string& sub : SubFolders(folder)) {
            components.push_back(sub);
            Visit(platform::JoinPath(folder, sub), components);
            components.pop_back();
        }
    }

private:
    bool Take(const std::string& folder, std::vector<std::string>& components, const char* extra)
    {
        const auto store = ChromiumStoreOf(folder);
        if (!store)
            return false;
        std::vector<std::string> named = components;
        if (extra && *extra)
            named.push_back(extra);
        found_.push_back({CacheKind::Chromium, WineBrowserCacheName(named), folder, 0, *store});
        return true;
    }

    std::vector<FoundCache>& found_;
};

} // namespace

std::string WineBrowserCacheName(const std::vector<std::string>& components)
{
    std::vector<std::string> parts = components;
    while (!parts.empty() && (parts.back() == "Cache_Data" || parts.back() == "Cache"))
        parts.pop_back();
    const auto userData = std::find(parts.begin(), parts.end(), "User Data");
    std::string application;
    for (auto part = parts.begin(); part != userData; ++part)
        application += (application.empty() ? "" : " ") + *part;
    if (application.empty())
        application = "A program";
    std::string name = application + " in Wine";
    // For Vendor/App/User Data/Default/Cache/Cache_Data this gives "Vendor App in Wine (Default)".
    // With no User Data, every remaining component is joined; with no components before it, the
    // name starts "A program".
    if (userData != parts.end() && userData + 1 != parts.end())
        name += " (" + *(userData + 1) + ")";
    return name;
}

std::vector<FoundCache> FindWinePrefixBrowserCaches(const std::string& prefix)
{
    std::vector<FoundCache> found;
    // An empty prefix would make the walk start from "/drive_c/users", so nothing is returned
    // instead.
    if (prefix.empty())
        return found;
    const std::string users = prefix + "/drive_c/users";
    Walk walk(found);
    for (const std::string& user : SubFolders(users)) {
        for (const char* place : {"AppData/Local", "AppData/Roaming"}) {
            std::vector<std::string> components;
            walk.Visit(users + "/" + user + "/" + place, components);
        }
    }
    // The name leaves out the user and the place, so two caches can share a name; the folder then
    // decides the order, which keeps it stable.
    std::sort(found.begin(), found.end(), [](const FoundCache& a, const FoundCache& b) {
        return a.name != b.name ? a.name < b.name : a.folder < b.folder;
    });
    return found;
}
