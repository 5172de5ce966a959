/*
 * Recognises a Chromium SQLite cache folder and reads entries from its shards. Each public
 * function first checks the folder with WhatIsMissing and then loads SQLite, refusing before any
 * shard is opened. ForEachSqliteEntry lists files with the shard prefix, keeps the canonical
 * sqldb<N> names, sorts them by number and lets each opened SqliteShard visit its entries. It
 * gathers per-shard notes into *why. WithSqliteEntry parses an id back into a shard number and
 * res_id, reopens that one shard and turns its Found result into true or a refusal.
 */
#include "SqliteCache.h"

#include "ByteSource.h"
#include "AsciiText.h"
#include "DirectoryListing.h"
#include "Refusal.h"
#include "SqliteLibrary.h"
#include "SqliteShard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kMarker = "SQLCache";
constexpr std::string_view kShardPrefix = "sqldb";
// Nine digits reach at most 999,999,999, which is below 4,294,967,295, so the cast at the end
// cannot overflow.
constexpr std::size_t kMaxShardDigits = 9;  // fits a uint32 without a check

// N of a shard's name "sqldb<N>", N in decimal without leading zeros, so that
// one shard has one name; no value for any other name (sqldb0-journal, ...).
std::optional<std::uint32_t> ShardNumber(std::string_view name)
{
    if (!name.starts_with(kShardPrefix))
        return std::nullopt;
    const std::string_view digits = name.substr(kShardPrefix.size());
    // For example, "sqldb" and "sqldb007" are rejected, while "sqldb0" and "sqldb12" pass on to
    // the digit parse.
    if (digits.empty() || digits.size() > kMaxShardDigits || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    const auto number = platform::ParseDecimalDigits(digits);
    if (!number)
        return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

// "sqldb<N>:<res_id>" with both numbers as ForEachSqliteEntry writes them.
std::optional<std::pair<std::uint32_t, std::int64_t>> ParseId(std::string_view id)
{
    const std::size_t colon = id.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // The shard part is everything before the first colon, so the res_id text may not hold another
    // colon without failing the number check.
    const auto shard = ShardNumber(id.substr(0, colon));
    const std::string_view row = id.substr(colon + 1);
    std::int64_t resId = 0;
    // from_chars accepts a leading '-' but not '+', and the round trip rejects "042" (written back
    // as "42") and "-0" (written back as "0").
    const auto [end, error] = std::from_chars(row.data(), row.data() + row.size(), resId);
    // The number written back must be the text: no leading zeros, no "-0".
    if (!shard || error != std::errc() || end != row.data() + row.size() || std::to_string(resId) != row)
        return std::nullopt;
    return std::pair(*shard, resId);
}

// Empty when folder is such a cache; otherwise what it lacks.
std::string WhatIsMissing(const std::string& folder)
{
    const FileByteSource index(folder + "/index", false);
    char marker[kMarker.size()];
    if (!index.IsOpen())
        return "no `index` file";
    // A file shorter than the 8-byte marker is refused through Holds before any read.
    if (!index.Holds(0, sizeof marker) || !index.ReadAt(0, marker, sizeof marker) ||
        std::string_view(marker, sizeof marker) != kMarker)
        return "`index` does not start with \"SQLCache\"";
    // Only sqldb0 must exist; other shards are optional and may have gaps.
    if (!FileByteSource(folder + "/sqldb0", false).IsOpen())
        return "no `sqldb0` file";
    return {};
}

// Joins notes with "; " and adds no separator before the first one.
void AddNote(std::string& notes, const std::string& note)
{
    if (!notes.empty())
        notes += "; ";
    notes += note;
}

} // namespace

bool IsSqliteCacheFolder(const std::string& folder)
{
    return WhatIsMissing(folder).empty();
}

bool ForEachSqliteEntry(const std::string& cacheFolder, const EmbeddedEntryVisit& visit, std::string* why,
                        CacheSkips* skips)
{
    if (const std::string missing = WhatIsMissing(cacheFolder); !missing.empty())
        return Refuse(why, "not a Chromium SQLite cache: " + missing);
    if (std::string problem; !LoadSqlite(&problem))
        return Refuse(why, problem);
    std::vector<std::string> names;
    // The prefix filter only narrows the listing; ShardNumber below drops names like journals that
    // merely start with it.
    const auto maybeShard = [](std::string_view folded) { return folded.starts_with(kShardPrefix); };
    if (!platform::ListEntries(cacheFolder, platform::EntryKind::File, maybeShard, names))
        return Refuse(why, "the cache folder could not be listed");
    std::vector<std::pair<std::uint32_t, std::string>> shards;
    for (std::string& name : names) {
        if (const auto number = ShardNumber(name))
            shards.emplace_back(*number, std::move(name));
    }
    // The sort is by number first, so sqldb2 comes before sqldb10, which plain name order would
    // reverse.
    std::sort(shards.begin(), shards.end());

    std::string notes;
    for (const auto& [number, name] : shards) {
        std::string note;
        auto shard = SqliteShard::Open(cacheFolder + "/" + name, &note);
        // A shard that cannot be opened is noted and skipped, and the remaining shards are still
        // read.
        if (!shard) {
            AddNote(notes, name + ": skipped: " + note);
            if (skips)
                skips->AddFile(name, note);
            continue;
        }
        const bool going = shard->ForEachEntry(name, visit, &note, skips);
        if (!note.empty())
            AddNote(notes, name + ": " + note);
        // A false return from ForEachEntry means the visit asked to stop. The later shards are
        // then left unread, but the notes so far are kept and true is still returned.
        if (!going)
            break;
    }
    // *why is always overwritten here, so an empty string tells the caller nothing was skipped.
    if (why)
        *why = std::move(notes);
    return true;
}

bool WithSqliteEntry(const std::string& cacheFolder, const std::string& id, const EmbeddedEntryVisit& visit,
                     std::string* why)
{
    if (const std::string missing = WhatIsMissing(cacheFolder); !missing.empty())
        return Refuse(why, "not a Chromium SQLite cache: " + missing);
    if (std::string problem; !LoadSqlite(&problem))
        return Refuse(why, id + ": " + problem);
    const auto place = ParseId(id);
    if (!place)
        return Refuse(why, "\"" + id + "\" is not an entry of an SQLite cache (sqldb<N>:<res_id>)");
    // The name is rebuilt from the parsed number, which matches the only spelling ShardNumber
    // accepts for that shard.
    const std::string name = std::string(kShardPrefix) + std::to_string(place->first);
    std::string note;
    auto shard = SqliteShard::Open(cacheFolder + "/" + name, &note);
    if (!shard)
        return Refuse(why, id + ": " + name + " cannot be read: " + note);
    // Each Found value other than Unreadable returns here. Unreadable falls to the refusal below,
    // which carries the shard's note.
    switch (shard->WithEntry(name, place->second, visit, &note)) {
    case SqliteShard::Found::Visited:
        return true;
    case SqliteShard::Found::Gone:
        return Refuse(why, id + ": no longer in the cache");
    case SqliteShard::Found::Doomed:
        return Refuse(why, id + ": being removed by the browser (doomed)");
    case SqliteShard::Found::NoAddress:
        return Refuse(why, id + ": its key holds no address");
    case SqliteShard::Found::Unreadable:
        break;
    }
    return Refuse(why, id + ": cannot be read: " + note);
}
