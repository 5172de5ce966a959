#pragma once
// The image table and the crawl that fills it.

#include "CacheKind.h"
#include "PictureKind.h"
#include "UrlCacheIndex.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {
class FolderList;
class FileList;
} // namespace platform

// How the crawl found a file: by its "*.bin" name, or, when no name
// matched, by its first bytes (the PNG signature, or the start of a picture
// of another kind asked for).
enum class FoundBy : std::uint8_t { Name, Content };

struct ImageRecord {
    std::string FileName;    // the file's name alone
    std::string FullPath;    // FolderPath, the separator, FileName
    std::string FolderPath;  // the folder the file list reported
    FoundBy Found = FoundBy::Name;
    // Where the record came from. For a browser's cache, FileName is the
    // entry's file and the fields below say what the entry holds.
    CacheKind Kind = CacheKind::Wine;
    std::string Address;          // the address the picture came from
    std::string ContentType;      // as the server sent it; may be empty
    std::string ContentEncoding;  // lower-case; empty when the body is stored as sent
    std::uint64_t StoredBytes = 0;     // the body as stored (before undoing the encoding)
    std::int64_t LastUsedMicros = 0;   // microseconds since 1970 UTC; 0 when unknown
    // How a browser's entry is kept: a file of its own (FullPath), or inside
    // the cache's own files, where FileName is its id within the cache and
    // FolderPath the cache folder.
    EntryStore Store = EntryStore::File;
    // The kind of picture its content shows (a "*.bin" file found by its name
    // alone counts as PNG, as the search has always taken it).
    PictureKind Picture = PictureKind::Png;
};

namespace MAinModule {

inline constexpr std::int16_t MaxImages = 500;

// Slots 1 to 500; element 0 is never used. Overwritten slot by slot, never cleared.
extern std::array<ImageRecord, MaxImages + 1> ImageRecords;
// Slots that the last crawl filled (0 to 500).
extern std::int16_t ImageCount;
// The registry's cache value as read (path, NUL, blanks) and "\Content.IE5".
extern std::string CacheFolder;

// How a search picks the files it records.
enum class SearchMode : std::uint8_t {
    // By name ("*.bin"); when that finds none, by content instead: Wine
    // stores cached files without any extension.
    Automatic,
    // By content only: every regular file that starts with the PNG signature
    // (or as a picture of another kind asked for does).
    ByContent,
};

// How a search ended, for callers that act on it (the command-line tool);
// the user has been told already.
enum class SearchOutcome : std::uint8_t {
    Searched,          // the folders were walked (some sub-folders may have been unreadable)
    RegistryFailed,    // the cache's location could not be read: no folder was looked at
    FolderUnreadable,  // the cache folder or its first sub-folder could not be read
    NoSubFolder,       // the cache folder has no sub-folder
};

// True when slot lies within 1 to 500.
bool IsValidSlot(std::int32_t slot);

// Puts record into slot when slot lies within 1 to 500: the whole record, so
// that nothing of what the slot held before (another cache's entry) stays.
void StoreRecord(std::int16_t slot, ImageRecord record);

// Reads the cache location from the registry and records every *.bin file in
// the immediate sub-folders of the cache root's first sub-folder. Dir1 and
// File1 are the window's hidden folder and file lists (File1's pattern is
// "*.bin"). When the crawl ends without an error and no *.bin file was found
// (or mode is ByContent), the same folders are walked again and every
// regular file starting with the PNG signature (or as a picture of one of
// kinds does, when more than PNG is asked for) is recorded instead, in the
// same order and limits. Shows the hourglass while it runs. Afterwards Dir1
// stands on the walked folder (the cache root's first sub-folder). After a
// failed registry read no folder is looked at and Dir1 stays where it was.
SearchOutcome FindCachedImages(platform::FolderList& Dir1, platform::FileList& File1,
                      SearchMode mode = SearchMode::Automatic, PictureKinds kinds = DefaultPictureKinds);

// The same walk over a Wine cache folder the caller names (a Content.IE5
// folder), without the registry: for a cache chosen by the user.
SearchOutcome FindCachedImagesIn(const std::string& cacheFolder, platform::FolderList& Dir1,
                                 platform::FileList& File1, SearchMode mode = SearchMode::Automatic,
                                 PictureKinds kinds = DefaultPictureKinds);

// The cache index (index.dat) of the folder that the last crawl walked: Dir1
// as FindCachedImages left it. An index that is missing or cannot be read
// has no entries; the search never depends on it.
UrlCacheIndex ReadCacheIndex(const platform::FolderList& Dir1);

// What the index knows of a record's file, or nullptr.
const UrlCacheEntry* IndexEntryOf(const UrlCacheIndex& index, const ImageRecord& record);

} // namespace MAinModule
