#include "ImageExport.h"

#include "AddressNames.h"
#include "CaseFold.h"
#include "FileCompare.h"
#include "FileCopy.h"
#include "FileReplacement.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"
#include "PictureEntry.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

namespace ImageExport {
namespace {

// Byte length of name less its last `count` characters, or no value when it
// has fewer. Names are UTF-8; counting characters rather than bytes keeps a
// multi-byte character from being cut in half.
std::optional<std::size_t> LengthWithoutLast(std::string_view name, int count)
{
    std::size_t end = name.size();
    for (int removed = 0; removed < count; ++removed) {
        if (end == 0)
            return std::nullopt;
        --end;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u)
            --end;
    }
    return end;
}

} // namespace

std::optional<std::string> ExportDestination(std::string_view folder, std::string_view fileName, PictureKind kind)
{
    const auto kept = LengthWithoutLast(fileName, 3);
    if (!kept)
        return std::nullopt;
    std::string name(fileName.substr(0, *kept));
    name += KindExtension(kind).substr(1);
    return platform::JoinPath(folder, name);
}

std::optional<std::string> ExportDestination(std::string_view folder, std::string_view fileName, bool foundByContent,
                                             PictureKind kind)
{
    if (!foundByContent)
        return ExportDestination(folder, fileName, kind);
    if (fileName.empty())
        return std::nullopt;
    std::string name(fileName);
    name += KindExtension(kind);
    return platform::JoinPath(folder, name);
}

std::string NumberedDestination(const std::string& destination, int number)
{
    const std::string mark = " (" + std::to_string(number) + ")";
    std::size_t at = destination.size();
    for (const PictureKind kind : AllPictureKinds) {
        const std::string_view extension = KindExtension(kind);
        if (destination.ends_with(extension)) {
            at -= extension.size();
            break;
        }
        if (destination.ends_with(extension.substr(1))) {
            at -= extension.size() - 1;
            break;
        }
    }
    std::string numbered = destination;
    numbered.insert(at, mark);
    return numbered;
}

namespace {

// The files one export has written, so that two entries never land on one
// file. Names are compared case-folded whatever the destination: a FAT or
// exFAT stick, a case-insensitive folder or a network share may take
// "logo.png" for "Logo.png", and nothing tells reliably which kind of folder
// it is (a FAT file's inode number can change while it is open).
class ClashGuard {
public:
    // Where the entry's picture goes: its own destination or the first
    // numbered one that this export has not written, or no value when one of
    // those names before it already holds the same picture.
    std::optional<std::string> Place(const std::function<bool(const std::string& written)>& sameAs,
                                     const std::string& destination)
    {
        for (int number = 1;; ++number) {
            std::string candidate = number == 1 ? destination : NumberedDestination(destination, number);
            const auto written = written_.find(platform::FoldCase(candidate));
            if (written == written_.end())
                return candidate;
            if (sameAs(written->second))
                return std::nullopt;
        }
    }

    void Written(const std::string& file) { written_.emplace(platform::FoldCase(file), file); }

private:
    std::map<std::string, std::string> written_;  // folded name -> the file written under it
};

// True when the decoded body of a browser's entry has exactly the bytes of
// the file written earlier.
bool BodyEqualsFile(const ImageRecord& record, const std::string& written)
{
    const platform::UniqueFd file = platform::OpenRegularFile(written, platform::LinkPolicy::NoFollow);
    if (!file)
        return false;
    std::vector<unsigned char> chunk;
    const bool bodyRead = ReadRecordBody(record, MaxDecodedBodyBytes, [&](std::span<const unsigned char> piece) {
        chunk.resize(piece.size());
        return platform::ReadFull(file.get(), chunk.data(), chunk.size()) == static_cast<ssize_t>(piece.size()) &&
               std::equal(piece.begin(), piece.end(), chunk.begin());
    });
    unsigned char more = 0;
    return bodyRead && platform::ReadFull(file.get(), &more, 1) == 0;
}

// Writes the decoded body of a browser's entry in place of destination, as
// every export writes: complete or not at all.
bool WriteBody(const ImageRecord& record, const std::string& destination, std::string* error)
{
    platform::FileReplacement replacement;
    if (!replacement.Open(destination, error))
        return false;
    int writeError = 0;
    std::string why;
    const bool read = ReadRecordBody(
        record, MaxDecodedBodyBytes,
        [&](std::span<const unsigned char> piece) {
            if (replacement.Write(piece.data(), piece.size()))
                return true;
            writeError = errno;
            return false;
        },
        &why);
    if (!read) {
        *error = writeError != 0 ? std::strerror(writeError) : why;
        return false;
    }
    return replacement.Commit(error);
}

} // namespace

ExportResult ExportImages(const std::vector<bool>& ticked, const std::string& folder)
{
    platform::ScopedHourglass hourglass;
    ExportResult result;
    result.folder = folder;
    ClashGuard clashes;
    const std::size_t count = ticked.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!ticked[i])
            continue;
        const auto position = static_cast<std::int32_t>(i);
        // Position i stands for slot i + 1; the table ends at slot 500.
        if (i >= static_cast<std::size_t>(MAinModule::MaxImages) || !MAinModule::IsValidSlot(position + 1)) {
            result.failures.push_back({position, {}, {}, "there is no image for this entry"});
            continue;
        }
        const ImageRecord& record = MAinModule::ImageRecords[i + 1];
        const bool fromBrowser = record.Kind != CacheKind::Wine;
        const auto destination =
            fromBrowser ? std::optional(platform::JoinPath(folder, ExportNameOfAddress(record.Address,
                                                                                       KindExtension(record.Picture))))
                        : ExportDestination(folder, record.FileName, record.Found == FoundBy::Content, record.Picture);
        if (!destination) {
            result.failures.push_back(
                {position, record.FileName, {},
                 "the name is too short to make a " + std::string(KindExtension(record.Picture)) + " name from"});
            continue;
        }
        const auto sameAs = [&record, fromBrowser](const std::string& written) {
            return fromBrowser ? BodyEqualsFile(record, written) : platform::SameContents(record.FullPath, written);
        };
        const auto target = clashes.Place(sameAs, *destination);
        if (!target) {
            result.skipped.push_back(position);
            continue;
        }
        std::string error;
        const bool made = fromBrowser ? WriteBody(record, *target, &error)
                                      : platform::FileCopy(record.FullPath, *target, platform::LinkPolicy::NoFollow, &error);
        if (made) {
            result.copied.push_back(*target);
            clashes.Written(*target);
        } else {
            result.failures.push_back({position, record.FileName, *target, error});
        }
    }
    return result;
}

std::string FailureText(const ExportResult& result, std::size_t maxNamed)
{
    const std::size_t failed = result.failures.size();
    const std::size_t attempted = failed + result.copied.size();
    std::string text = std::to_string(failed) + " of " + std::to_string(attempted) +
                       (attempted == 1 ? " image" : " images") + " could not be copied to " + result.folder +
                       ":\r";
    std::size_t named = 0;
    for (const ExportFailure& failure : result.failures) {
        if (named == maxNamed)
            break;
        ++named;
        const std::string name =
            failure.fileName.empty() ? "entry " + std::to_string(failure.position + 1) : failure.fileName;
        text += name + ": " + (failure.reason.empty() ? "the copy failed" : failure.reason) + "\r";
    }
    if (named < failed)
        text += "and " + std::to_string(failed - named) + " more.\r";
    return text;
}

bool ReportExport(const ExportResult& result, std::size_t maxNamed)
{
    if (result.Succeeded()) {
        platform::MsgBox("Images copied successfully!", platform::vbInformation, "Information");
        return true;
    }
    platform::MsgBox(FailureText(result, maxNamed), platform::vbCritical, "Error");
    return false;
}

} // namespace ImageExport
