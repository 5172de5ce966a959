/*
 * Copies the ticked images of MAinModule's table into a folder under .png names and reports the
 * outcome. ExportImages maps each ticked position to a table slot and derives each destination
 * through ExportDestination. It collects the copied paths and the failures in an ExportResult.
 * FailureText turns the failures into a message, and ReportExport shows that message or a success
 * box.
 */
#include "ImageExport.h"

#include "FileCopy.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PathJoin.h"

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
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so each removal takes one whole
        // character: "photo.jpg" with count 3 ends at 6, and "ab" gives no value.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u)
            --end;
    }
    return end;
}

} // namespace

std::optional<std::string> ExportDestination(std::string_view folder, std::string_view fileName)
{
    const auto kept = LengthWithoutLast(fileName, 3);
    if (!kept)
        return std::nullopt;
    std::string name(fileName.substr(0, *kept));
    // The last three characters are replaced whatever they were, so "x.gif" becomes "x.png".
    name += "png";
    return platform::JoinPath(folder, name);
}

ExportResult ExportImages(const std::vector<bool>& ticked, const std::string& folder)
{
    // The busy pointer shows for the whole loop and goes back when the function returns.
    platform::ScopedHourglass hourglass;
    ExportResult result;
    result.folder = folder;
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
        const auto destination = ExportDestination(folder, record.FileName);
        if (!destination) {
            result.failures.push_back(
                {position, record.FileName, {}, "the name is too short to make a .png name from"});
            continue;
        }
        std::string error;
        // Links are not followed when copying, and the copier's error text becomes the failure's
        // reason.
        if (platform::FileCopy(record.FullPath, *destination, platform::LinkPolicy::NoFollow, &error))
            result.copied.push_back(*destination);
        else
            result.failures.push_back({position, record.FileName, *destination, error});
    }
    return result;
}

std::string FailureText(const ExportResult& result, std::size_t maxNamed)
{
    const std::size_t failed = result.failures.size();
    const std::size_t attempted = failed + result.copied.size();
    // Lines end in "\r". With 5 failures, 2 copies and maxNamed 3, the text reads "5 of 7 images
    // could not be copied to F:", then three named lines, then "and 2 more.".
    std::string text = std::to_string(failed) + " of " + std::to_string(attempted) +
                       (attempted == 1 ? " image" : " images") + " could not be copied to " + result.folder +
                       ":\r";
    std::size_t named = 0;
    for (const ExportFailure& failure : result.failures) {
        if (named == maxNamed)
            break;
        ++named;
        // A failure with no file name is named by its one-based entry number.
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
