#include "BrowserCacheSearch.h"

#include "BlockfileCache.h"
#include "BufferedEntryFile.h"
#include "CacheSkips.h"
#include "FolderStream.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"
#include "PictureEntry.h"
#include "SimpleCacheEntry.h"
#include "SimpleCacheIndex.h"
#include "SqliteCache.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A picture found, before it takes a slot.
struct Found {
    std::int64_t lastUsed = 0;
    std::string fileName;  // the entry's file, or its id within the cache
    WebCacheEntry entry;
    PictureKind picture = PictureKind::Png;
};

// Newer first; among equals, by file name, so that the order is the same at
// every search of an unchanged cache.
bool ListedBefore(const Found& a, const Found& b)
{
    if (a.lastUsed != b.lastUsed)
        return a.lastUsed > b.lastUsed;
    return a.fileName < b.fileName;
}

// The newest pictures, at most as many as the table holds: a heap whose
// front is the one listed last, so memory does not grow with the cache.
class Newest {
public:
    Newest() { kept_.reserve(MaxKept); }

    void Offer(Found&& found)
    {
        ++total_;
        if (kept_.size() < MaxKept) {
            kept_.push_back(std::move(found));
            std::push_heap(kept_.begin(), kept_.end(), ListedBefore);
        } else if (ListedBefore(found, kept_.front())) {
            std::pop_heap(kept_.begin(), kept_.end(), ListedBefore);
            kept_.back() = std::move(found);
            std::push_heap(kept_.begin(), kept_.end(), ListedBefore);
        }
    }

    // The pictures kept, newest first.
    std::vector<Found> Take()
    {
        std::sort(kept_.begin(), kept_.end(), ListedBefore);
        return std::move(kept_);
    }
    std::int64_t Total() const { return total_; }

private:
    static constexpr std::size_t MaxKept = static_cast<std::size_t>(MAinModule::MaxImages);
    std::vector<Found> kept_;
    std::int64_t total_ = 0;
};

// The last use of each entry of a Simple Cache that its index records, by
// the hash that names the entry's file: 16 bytes an entry, sorted.
class LastUseTimes {
public:
    LastUseTimes(CacheKind kind, const std::string& cacheFolder)
    {
        if (kind != CacheKind::Chromium)
            return;
        const FileByteSource index(platform::JoinPath(cacheFolder, "index-dir/the-real-index"), false);
        if (!index.IsOpen() || index.Size() > MaxIndexBytes)
            return;
        times_.reserve(static_cast<std::size_t>(index.Size() / IndexEntryBytes));
        ForEachSimpleCacheIndexEntry(index, [this](std::uint64_t hash, std::int64_t micros) {
            times_.emplace_back(hash, micros);
        });
        // The first of a hash listed twice counts, as the index reader has it.
        std::stable_sort(times_.begin(), times_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        times_.erase(std::unique(times_.begin(), times_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     times_.end());
        times_.shrink_to_fit();
    }

    // The entry's last use, 0 when the index does not know it.
    std::int64_t Of(std::uint64_t hash) const
    {
        const auto at = std::lower_bound(times_.begin(), times_.end(), hash,
                                         [](const auto& time, std::uint64_t h) { return time.first < h; });
        return at != times_.end() && at->first == hash ? at->second : 0;
    }

private:
    // The index file of a Simple Cache never needs to be read; a damaged or
    // huge one gives no times, and the response times stand in.
    static constexpr std::uint64_t MaxIndexBytes = 64u * 1024 * 1024;
    static constexpr std::uint64_t IndexEntryBytes = 24;
    std::vector<std::pair<std::uint64_t, std::int64_t>> times_;
};

bool IsEntryName(CacheKind kind, std::string_view name)
{
    if (kind == CacheKind::Chromium)
        return name.ends_with("_0") && !name.starts_with("todelete_");
    return true;
}

// Every entry file of a Firefox cache or a Chromium Simple Cache.
bool CollectFiles(CacheKind kind, const std::string& cacheFolder, PictureKinds kinds, Newest& newest,
                  CacheSkips& skips)
{
    const LastUseTimes times(kind, cacheFolder);
    return platform::ForEachEntry(EntriesFolder(kind, cacheFolder), platform::EntryKind::File,
                                  [&](int folderFd, const char* name) {
        if (!IsEntryName(kind, name))
            return true;
        // A file the browser removes meanwhile, or swaps for a link or a
        // FIFO, is simply not opened.
        std::uint64_t size = 0;
        platform::UniqueFd fd = platform::OpenRegularFileAt(folderFd, name, nullptr, &size);
        const BufferedEntryFile file(std::move(fd), size);
        if (!file.IsOpen())
            return true;
        auto entry = ReadBrowserCacheEntry(kind, file);
        if (entry)
            skips.Count(entry->recordFault);
        if (!entry)
            return true;
        const auto picture = EntryPictureKind(*entry, file, kinds, &skips);
        if (!picture)
            return true;
        Found found{entry->lastUsedMicros, name, std::move(*entry), *picture};
        if (const auto hash = kind == CacheKind::Chromium ? SimpleCacheHashOfFileName(name) : std::nullopt) {
            if (const std::int64_t time = times.Of(*hash); time != 0)
                found.lastUsed = time;
        }
        newest.Offer(std::move(found));
        return true;
    });
}

// Every entry of a Chromium cache kept in blockfile or SQLite form.
bool CollectStored(EntryStore store, const std::string& cacheFolder, PictureKinds kinds, Newest& newest,
                   CacheSkips& skips, std::string& why)
{
    const EmbeddedEntryVisit visit = [&newest, &skips, kinds](const EmbeddedEntry& stored) {
        skips.Count(stored.entry.recordFault);
        if (const auto picture = EntryPictureKind(stored.entry, stored.body, kinds, &skips))
            newest.Offer(Found{stored.LastUsedMicros(), stored.id, stored.entry, *picture});
        return true;
    };
    return store == EntryStore::Blockfile ? ForEachBlockfileEntry(cacheFolder, visit, &why, &skips)
                                          : ForEachSqliteEntry(cacheFolder, visit, &why, &skips);
}

void Record(std::int16_t slot, const std::string& folder, Found&& found, CacheKind kind, EntryStore store)
{
    ImageRecord record;
    record.FullPath = platform::JoinPath(folder, found.fileName);
    record.FolderPath = folder;
    record.FileName = std::move(found.fileName);
    record.Found = FoundBy::Content;
    record.Kind = kind;
    record.Address = std::move(found.entry.address);
    record.ContentType = std::move(found.entry.contentType);
    record.ContentEncoding = std::move(found.entry.contentEncoding);
    record.StoredBytes = found.entry.bodyLength;
    record.LastUsedMicros = found.lastUsed;
    record.Store = store;
    record.Picture = found.picture;
    MAinModule::StoreRecord(slot, std::move(record));
}

} // namespace

std::string EntriesFolder(CacheKind kind, const std::string& cacheFolder)
{
    return kind == CacheKind::Firefox ? platform::JoinPath(cacheFolder, "entries") : cacheFolder;
}

std::string NewestListedText(std::int64_t found)
{
    return "Found " + std::to_string(found) + " images; only the newest " + std::to_string(MAinModule::MaxImages) +
           " are listed.";
}

MAinModule::SearchOutcome FindBrowserCacheImages(CacheKind kind, const std::string& cacheFolder, EntryStore store,
                                                 PictureKinds kinds)
{
    // Entries kept in files are listed from the folder of those files;
    // others by their id within the cache folder.
    const std::string folder = store == EntryStore::File ? EntriesFolder(kind, cacheFolder) : cacheFolder;
    Newest newest;
    CacheSkips skips;
    bool readable = false;
    std::string why;
    {
        platform::ScopedHourglass hourglass;
        MAinModule::ImageCount = 0;
        readable = store == EntryStore::File ? CollectFiles(kind, cacheFolder, kinds, newest, skips)
                                             : CollectStored(store, cacheFolder, kinds, newest, skips, why);
        for (Found& found : newest.Take()) {
            ++MAinModule::ImageCount;
            Record(MAinModule::ImageCount, folder, std::move(found), kind, store);
        }
    }
    if (!readable) {
        // The reason, where there is one beyond the folder: a missing library says what to install.
        platform::MsgBox("Could not read the folder: " + folder + (why.empty() ? "" : "\r" + why),
                         platform::vbCritical, "Error");
        return MAinModule::SearchOutcome::FolderUnreadable;
    }
    if (newest.Total() > MAinModule::MaxImages)
        platform::MsgBox(NewestListedText(newest.Total()), platform::vbInformation, "Information");
    // What could not be read, in one box, as for a Wine cache's unread folders.
    if (!skips.Empty())
        platform::MsgBox(CacheSkipsText(skips), platform::vbExclamation, "Warning");
    return MAinModule::SearchOutcome::Searched;
}
