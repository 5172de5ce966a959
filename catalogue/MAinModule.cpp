#include "MAinModule.h"

#include "FileList.h"
#include "FolderList.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"
#include "SDregEdit.h"

#include <limits>

namespace MAinModule {

std::array<ImageRecord, MaxImages + 1> ImageRecords;
std::int16_t ImageCount = 0;
std::string CacheFolder;

bool IsValidSlot(std::int32_t slot) { return slot >= 1 && slot <= MaxImages; }

namespace {

const char* const ShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool CheckedIncrement(std::int16_t& counter)
{
    if (counter == std::numeric_limits<std::int16_t>::max())
        return false;
    ++counter;
    return true;
}

enum class Outcome {
    Crawled,
    RegistryFailed,   // already reported by the registry reader
    FolderUnreadable,
    NoSubFolder,
};

struct CrawlResult {
    Outcome outcome = Outcome::Crawled;
    std::string folder;           // the folder that stopped the crawl
    std::int64_t filesFound = 0;  // every matching file, also those past slot 500
};

void Record(std::int16_t slot, const platform::FileList& File1, std::int32_t j)
{
    if (!IsValidSlot(slot))
        return;
    ImageRecord& record = ImageRecords[static_cast<std::size_t>(slot)];
    record.FullPath = platform::JoinPath(File1.Path(), File1.List(j));
    record.FolderPath = File1.Path();
    record.FileName = File1.List(j);
}

CrawlResult Crawl(platform::FolderList& Dir1, platform::FileList& File1)
{
    const std::string cacheValue =
        SDregEdit::GetRegistryValue(platform::HKEY_CURRENT_USER, ShellFoldersKey, "Cache");
    CacheFolder = cacheValue + "\\Content.IE5";
    ImageCount = 0;

    // The folder list reads only up to the value's NUL, so it lands on the
    // cache root and the appended "\Content.IE5" never reaches it.
    Dir1.SetPath(CacheFolder);
    // A successful read is never empty; an empty one has been reported, and
    // one message is enough for one search.
    const bool reported = cacheValue.empty();
    if (!Dir1.IsReadable())
        return {reported ? Outcome::RegistryFailed : Outcome::FolderUnreadable, Dir1.Path()};
    if (Dir1.ListCount() == 0)
        return {reported ? Outcome::RegistryFailed : Outcome::NoSubFolder, Dir1.Path()};

    // A copy: List() refers into the list that SetPath() replaces.
    const std::string firstSubFolder = Dir1.List(0);
    Dir1.SetPath(firstSubFolder);
    if (!Dir1.IsReadable())
        return {Outcome::FolderUnreadable, Dir1.Path()};

    // The lists count in 32 bits, so the loops do too; the total is wider
    // still, since a cache may hold far more files than the table has slots.
    CrawlResult result;
    const std::int32_t folderCount = Dir1.ListCount();
    for (std::int32_t i = 0; i < folderCount; ++i) {
        // A sub-folder that cannot be read lists no files and is passed over.
        File1.SetPath(Dir1.List(i));
        const std::int32_t fileCount = File1.ListCount();
        for (std::int32_t j = 0; j < fileCount; ++j) {
            if (ImageCount >= MaxImages || !CheckedIncrement(ImageCount)) {
                // The table is full: count the rest of this folder without recording it.
                result.filesFound += fileCount - j;
                break;
            }
            ++result.filesFound;
            Record(ImageCount, File1, j);
        }
    }
    return result;
}

void Report(const CrawlResult& result)
{
    switch (result.outcome) {
    case Outcome::Crawled:
        if (result.filesFound > MaxImages)
            platform::MsgBox("Found " + std::to_string(result.filesFound) + " images; only the first " +
                                 std::to_string(MaxImages) + " are listed.",
                             platform::vbInformation, "Information");
        break;
    case Outcome::RegistryFailed:
        break;
    case Outcome::FolderUnreadable:
        platform::MsgBox("Could not read the folder: " + result.folder, platform::vbCritical, "Error");
        break;
    case Outcome::NoSubFolder:
        platform::MsgBox("The folder has no sub-folders: " + result.folder, platform::vbCritical, "Error");
        break;
    }
}

} // namespace

void FindCachedImages(platform::FolderList& Dir1, platform::FileList& File1)
{
    CrawlResult result;
    {
        platform::ScopedHourglass hourglass;
        result = Crawl(Dir1, File1);
    }
    // The crawl is over: the pointer is back before the user reads the outcome.
    Report(result);
}

} // namespace MAinModule
