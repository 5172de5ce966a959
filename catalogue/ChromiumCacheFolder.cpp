/*
 * Tells which Chromium storage format a cache folder uses. It needs a regular file named index,
 * then checks in this order for SQLite, a data_1 blockfile, an index-dir folder, and any file
 * ending in _0.
 */
#include "ChromiumCacheFolder.h"

#include "FolderStream.h"
#include "PathJoin.h"
#include "SqliteCache.h"

#include <string_view>

std::optional<EntryStore> ChromiumStoreOf(const std::string& folder)
{
    using platform::KindOfPath;
    using platform::LinkPolicy;
    using platform::PathKind;
    const auto isFile = [&folder](const char* name) {
        return KindOfPath(platform::JoinPath(folder, name), LinkPolicy::NoFollow) == PathKind::RegularFile;
    };
    if (!isFile("index"))
        return std::nullopt;
    if (IsSqliteCacheFolder(folder))
        return EntryStore::Sqlite;
    if (isFile("data_1"))
        return EntryStore::Blockfile;
    if (KindOfPath(platform::JoinPath(folder, "index-dir"), LinkPolicy::NoFollow) == PathKind::Folder)
        return EntryStore::File;
    bool entry = false;
    // The callback returns false once it sees a name ending in _0.
    platform::ForEachEntry(folder, platform::EntryKind::File, [&entry](int, const char* name) {
        entry = std::string_view(name).ends_with("_0");
        return !entry;
    });
    return entry ? std::optional(EntryStore::File) : std::nullopt;
}
