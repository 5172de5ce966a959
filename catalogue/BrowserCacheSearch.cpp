#include "BrowserCacheSearch.h"

#include "BrowserCacheEntry.h"
#include "FolderStream.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"
#include "RegularFile.h"
#include "SimpleCacheEntry.h"
#include "SimpleCacheIndex.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A picture found, before it takes a slot.
struct Found {
    std::int64_t lastUsed = 0;
    std::string fileName;
    WebCacheEntry entry;
};

// Newer first; among equals, by file name, so that the order is the same at
// every search of an unchanged cache.
bool ListedBefore(const Found& a, const Found& b)
{
    if (a.lastUsed != b.lastUsed)
        return a.lastUsed > b.lastUsed;
    return a.fileName < b.fileName;
}

// The index file of a Simple Cache never needs to be read; a damaged or
// huge one gives no times, and the response times stand in.
constexpr std::uint64_t MaxIndexBytes = 64u * 1024 * 1024;

std::unordered_map<std::uint64_t, std::int64_t> LastUseTimes(CacheKind kind, const std::string& cacheFolder)
{
    if (kind != CacheKind::Chromium)
        return {};
    std::vector<unsigned char> bytes;
    if (!platform::ReadRegularFile(platform::JoinPath(cacheFolder, "index-dir/the-real-index"),
                                   platform::LinkPolicy::NoFollow, MaxIndexBytes, bytes))
        return {};
    return ParseSimpleCacheIndex(bytes);
}

bool IsEntryName(CacheKind kind, std::string_view name)
{
    if (kind == CacheKind::Chromium)
        return name.ends_with("_0") && !name.starts_with("todelete_");
    return true;
}

void Record(std::int16_t slot, const std::string& folder, Found&& found, CacheKind kind)
{
    if (!MAinModule::IsValidSlot(slot))
        return;
    ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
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

MAinModule::SearchOutcome FindBrowserCacheImages(CacheKind kind, const std::string& cacheFolder)
{
    const std::string folder = EntriesFolder(kind, cacheFolder);
    std::int64_t total = 0;
    bool readable = false;
    {
        platform::ScopedHourglass hourglass;
        MAinModule::ImageCount = 0;
        const auto times = LastUseTimes(kind, cacheFolder);

        // The newest pictures, at most as many as the table holds: a heap
        // whose front is the one listed last, so memory does not grow with the cache.
        std::vector<Found> newest;
        const auto maxListed = static_cast<std::size_t>(MAinModule::MaxImages);
        newest.reserve(maxListed);

        readable = platform::ForEachEntry(folder, platform::EntryKind::File, [&](int folderFd, const char* name) {
            if (!IsEntryName(kind, name))
                return true;
            // A file the browser removes meanwhile, or swaps for a link or a
            // FIFO, is simply not opened.
            const FileByteSource file(platform::OpenRegularFileAt(folderFd, name));
            if (!file.IsOpen())
                return true;
            auto entry = ReadBrowserCacheEntry(kind, file);
            if (!entry || !IsPictureEntry(*entry, file))
                return true;
            ++total;
            Found found{entry->lastUsedMicros, name, std::move(*entry)};
            if (kind == CacheKind::Chromium) {
                if (const auto hash = SimpleCacheHashOfFileName(name)) {
                    if (const auto time = times.find(*hash); time != times.end() && time->second != 0)
                        found.lastUsed = time->second;
                }
            }
            if (newest.size() < maxListed) {
                newest.push_back(std::move(found));
                std::push_heap(newest.begin(), newest.end(), ListedBefore);
            } else if (ListedBefore(found, newest.front())) {
                std::pop_heap(newest.begin(), newest.end(), ListedBefore);
                newest.back() = std::move(found);
                std::push_heap(newest.begin(), newest.end(), ListedBefore);
            }
            return true;
        });

        std::sort(newest.begin(), newest.end(), ListedBefore);
        for (Found& found : newest) {
            ++MAinModule::ImageCount;
            Record(MAinModule::ImageCount, folder, std::move(found), kind);
        }
    }
    if (!readable) {
        platform::MsgBox("Could not read the folder: " + folder, platform::vbCritical, "Error");
        return MAinModule::SearchOutcome::FolderUnreadable;
    }
    if (total > MAinModule::MaxImages)
        platform::MsgBox(NewestListedText(total), platform::vbInformation, "Information");
    return MAinModule::SearchOutcome::Searched;
}
