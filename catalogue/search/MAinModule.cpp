#include "MAinModule.h"

#include "FileList.h"
#include "FileSniff.h"
#include "FolderList.h"
#include "MachineCaches.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"
#include "PictureSniff.h"
#include "SDregEdit.h"
#include "WineCacheLocation.h"
#include "WinePaths.h"

#include <fcntl.h>

#include <limits>
#include <string_view>
#include <vector>

namespace MAinModule {

std::array<ImageRecord, MaxImages + 1> ImageRecords;
std::int16_t ImageCount = 0;
std::string CacheFolder;

bool IsValidSlot(std::int32_t slot) { return slot >= 1 && slot <= MaxImages; }

void StoreRecord(std::int16_t slot, ImageRecord record)
{
    if (IsValidSlot(slot))
        ImageRecords[static_cast<std::size_t>(slot)] = std::move(record);
}

namespace {

bool CheckedIncrement(std::int16_t& counter)
{
    if (counter == std::numeric_limits<std::int16_t>::max())
        return false;
    ++counter;
    return true;
}

using Outcome = SearchOutcome;

struct CrawlResult {
    Outcome outcome = Outcome::Searched;
    std::string folder;           // the folder that stopped the crawl
    std::int64_t filesFound = 0;  // every matching file, also those past slot 500
    std::vector<std::string> unreadFolders;  // sub-folders whose files were never seen
};

// The most unread folders that the warning names one by one.
constexpr std::size_t MaxNamedFolders = 5;

// The kind of picture a recorded file holds, told by its content; a file
// that shows none counts as PNG, as a "*.bin" file found by its name always has.
PictureKind KindOfFile(const std::string& path, PictureKinds kinds)
{
    std::vector<unsigned char> start;
    std::uint64_t size = 0;
    if (!platform::ReadStartAt(AT_FDCWD, path.c_str(), SniffBytesFor(kinds), start, size))
        return PictureKind::Png;
    return PictureKindOf(start, size, kinds).value_or(PictureKind::Png);
}

void Record(std::int16_t slot, const platform::FileList& File1, std::int32_t j, FoundBy found, PictureKinds kinds)
{
    if (!IsValidSlot(slot))
        return;  // past the table: the file is only counted, so no name is built
    ImageRecord record;
    record.FileName = File1.List(j);
    record.FolderPath = File1.Path();
    record.FullPath = platform::JoinPath(record.FolderPath, record.FileName);
    record.Found = found;
    // Asked for PNG alone, every file is taken as one, and none is read again.
    if (!kinds.OnlyPng())
        record.Picture = KindOfFile(record.FullPath, kinds);
    StoreRecord(slot, std::move(record));
}

// One walk over the sub-folders that Dir1 lists: every file that `files`
// lists goes into the next slot. The lists count in 32 bits, so the loops do too; the
// total is wider still, since a cache may hold far more files than the table
// has slots.
void Walk(const platform::FolderList& Dir1, platform::FileList& files, FoundBy found, PictureKinds kinds,
          CrawlResult& result)
{
    result.unreadFolders.clear();
    const std::int32_t folderCount = Dir1.ListCount();
    for (std::int32_t i = 0; i < folderCount; ++i) {
        files.SetPath(Dir1.List(i));
        if (!files.IsReadable()) {
            result.unreadFolders.push_back(files.Path());
            continue;
        }
        const std::int32_t fileCount = files.ListCount();
        for (std::int32_t j = 0; j < fileCount; ++j) {
            if (ImageCount >= MaxImages || !CheckedIncrement(ImageCount)) {
                // The table is full: count the rest of this folder without recording it.
                result.filesFound += fileCount - j;
                break;
            }
            ++result.filesFound;
            Record(ImageCount, files, j, found, kinds);
        }
    }
}

// Walks the sub-folders of one cache folder (Content.IE5): by name first,
// then, when no name matched, by content.
CrawlResult WalkCache(platform::FolderList& Dir1, platform::FileList& File1, const std::string& folder, SearchMode mode,
                      PictureKinds kinds)
{
    Dir1.SetPath(folder);
    if (!Dir1.IsReadable())
        return {Outcome::FolderUnreadable, Dir1.Path(), 0, {}};

    CrawlResult result;
    if (mode == SearchMode::Automatic)
        Walk(Dir1, File1, FoundBy::Name, kinds, result);
    if (result.filesFound == 0) {
        // Wine keeps no extension on cached files, so no name says what a
        // file holds: look at every file's first bytes instead. File1 keeps
        // its pattern; this walk lists every file.
        platform::FileList pictureFiles("*");
        if (kinds.OnlyPng()) {
            pictureFiles.SetLeadingBytes(std::string(PngSignature));
        } else {
            pictureFiles.SetEntryTest([kinds](int folderFd, const char* name) {
                std::vector<unsigned char> start;
                std::uint64_t size = 0;
                return platform::ReadStartAt(folderFd, name, SniffBytesFor(kinds), start, size) &&
                       PictureKindOf(start, size, kinds).has_value();
            });
        }
        Walk(Dir1, pictureFiles, FoundBy::Content, kinds, result);
    }
    return result;
}

CrawlResult Crawl(platform::FolderList& Dir1, platform::FileList& File1, SearchMode mode, PictureKinds kinds)
{
    const std::string cacheValue =
        SDregEdit::GetRegistryValue(platform::HKEY_CURRENT_USER, ShellFoldersKey, "Cache");
    CacheFolder = cacheValue + "\\Content.IE5";
    ImageCount = 0;

    // A successful read is never empty; an empty one has been reported. Its
    // "\Content.IE5" alone would name a folder at the file system's root,
    // which is nobody's cache: no folder is looked at.
    if (cacheValue.empty())
        return {Outcome::RegistryFailed, {}, 0, {}};

    // The folder list reads only up to the value's NUL, so it lands on the
    // cache root and the appended "\Content.IE5" never reaches it.
    Dir1.SetPath(CacheFolder);
    if (!Dir1.IsReadable())
        return {Outcome::FolderUnreadable, Dir1.Path(), 0, {}};
    if (Dir1.ListCount() == 0)
        return {Outcome::NoSubFolder, Dir1.Path(), 0, {}};

    // A copy: List() refers into the list that SetPath() replaces.
    const std::string firstSubFolder = Dir1.List(0);
    return WalkCache(Dir1, File1, firstSubFolder, mode, kinds);
}

std::string UnreadFoldersText(const std::vector<std::string>& folders)
{
    const std::size_t count = folders.size();
    std::string text = count == 1 ? "1 folder of the cache could not be read; the images in it are not listed:\r"
                                  : std::to_string(count) +
                                        " folders of the cache could not be read; the images in them are not listed:\r";
    for (std::size_t i = 0; i < count && i < MaxNamedFolders; ++i)
        text += folders[i] + "\r";
    if (count > MaxNamedFolders)
        text += "and " + std::to_string(count - MaxNamedFolders) + " more.\r";
    return text;
}

// Said after a registry failure when there is no prefix at all: the reader
// has said which key it could not open, but not why.
void ReportMissingPrefix()
{
    const std::string userReg = platform::UserRegistryFile();
    if (platform::PathExists(userReg))
        return;
    std::string text = "No Wine prefix was found: there is no " + userReg +
                       ".\rGlintrove reads the web cache of Windows programs run with Wine. "
                       "Set WINEPREFIX to use another prefix.";
    // With no browser cache either, the user learns where that look went.
    if (FindUserBrowserCaches().empty()) {
        text += "\rNo Firefox or Chromium cache was found either; Glintrove looked in";
        const std::vector<std::string> roots = BrowserCacheRoots();
        for (std::size_t i = 0; i < roots.size(); ++i)
            text += (i == 0 ? " " : ", ") + roots[i];
        text += ".";
    }
    platform::MsgBox(text, platform::vbInformation, "Information");
}

void Report(const CrawlResult& result)
{
    switch (result.outcome) {
    case Outcome::Searched:
        if (result.filesFound > MaxImages)
            platform::MsgBox("Found " + std::to_string(result.filesFound) + " images; only the first " +
                                 std::to_string(MaxImages) + " are listed.",
                             platform::vbInformation, "Information");
        break;
    case Outcome::RegistryFailed:
        ReportMissingPrefix();
        break;
    case Outcome::FolderUnreadable:
        platform::MsgBox("Could not read the folder: " + result.folder, platform::vbCritical, "Error");
        break;
    case Outcome::NoSubFolder:
        platform::MsgBox("The folder has no sub-folders: " + result.folder, platform::vbCritical, "Error");
        break;
    }
    if (!result.unreadFolders.empty())
        platform::MsgBox(UnreadFoldersText(result.unreadFolders), platform::vbExclamation, "Warning");
}

} // namespace

SearchOutcome FindCachedImages(platform::FolderList& Dir1, platform::FileList& File1, SearchMode mode,
                               PictureKinds kinds)
{
    CrawlResult result;
    {
        platform::ScopedHourglass hourglass;
        result = Crawl(Dir1, File1, mode, kinds);
    }
    // The crawl is over: the pointer is back before the user reads the outcome.
    Report(result);
    return result.outcome;
}

SearchOutcome FindCachedImagesIn(const std::string& cacheFolder, platform::FolderList& Dir1,
                                 platform::FileList& File1, SearchMode mode, PictureKinds kinds)
{
    CrawlResult result;
    {
        platform::ScopedHourglass hourglass;
        ImageCount = 0;
        result = WalkCache(Dir1, File1, cacheFolder, mode, kinds);
    }
    Report(result);
    return result.outcome;
}

UrlCacheIndex ReadCacheIndex(const platform::FolderList& Dir1)
{
    if (Dir1.Path().empty())
        return {};
    return ReadUrlCacheIndex(platform::JoinPath(Dir1.Path(), "index.dat"));
}

const UrlCacheEntry* IndexEntryOf(const UrlCacheIndex& index, const ImageRecord& record)
{
    return index.FindInFolder(record.FolderPath, record.FileName);
}

} // namespace MAinModule
