/*
 * Implements the preview sub-command in two forms: a plain file decoded by PreviewFileOrEntry, or
 * a slot of a searched cache decoded by PreviewRecord from MAinModule::ImageRecords. Either way
 * the pixels land in a PictureBox that is never shown and are then written out with WriteBmp24.
 * Decoding and writing errors go through MsgBox with status 1, and argument errors give 2.
 */
#include "Commands.h"

#include "BmpWriter.h"
#include "EntryPreview.h"
#include "FileList.h"
#include "FolderList.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "PicturePreview.h"
#include "RecordPreview.h"
#include "Search.h"

#include <charconv>
#include <cstdio>

namespace cli {
namespace {

const char* const previewUsage =
    "Usage: glintrove-cli preview <file> <out.bmp>\n"
    "  or:  glintrove-cli preview --cache <folder> [--kinds <list>] <slot> <out.bmp>\n"
    "\n"
    "Decodes the picture file as the window's preview does (one pixel for one\n"
    "pixel, alpha dropped; of any kind, PNG, JPEG, GIF, WebP, AVIF, SVG, ICO or\n"
    "BMP, told by its content; the first frame of an animation) and writes that\n"
    "picture as an uncompressed 24-bit BMP. <file>\n"
    "may also be an entry file of a Firefox or Chromium cache: its picture, its\n"
    "Content-Encoding undone, is shown. <file> may be a link to a regular file;\n"
    "<out.bmp> is replaced only when it is a regular file (or a link, replaced\n"
    "as a link) or absent.\n"
    "\n"
    "With --cache, searches the cache in <folder> (as 'glintrove-cli list --cache'\n"
    "takes it; any kind of cache) and previews the entry that list numbers <slot>\n"
    "(with the same --kinds).\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "Exit status: 0 written, 1 an error was reported, 2 usage error.\n";

} // namespace

// Decodes the file into a picture box that is never shown, exactly as the
// window's preview does, and saves what the box then holds.
int RunPreview(const Args& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(previewUsage, stdout);
        return 0;
    }
    SearchOptions options;
    std::string problem;
    // Search options are parsed only when --cache comes first. In the plain form every argument,
    // even one starting with --, counts as a path.
    const bool fromCache = !args.empty() && args[0] == "--cache";
    const auto rest = fromCache ? TakeSearchOptions(args, options, &problem) : std::optional<Args>(args);
    if (!rest) {
        std::fprintf(stderr, "glintrove-cli preview: %s\n\n%s", problem.c_str(), previewUsage);
        return 2;
    }
    // Both forms must leave exactly a source and an output path. --by-content is refused here even
    // though TakeSearchOptions accepts it.
    if (rest->size() != 2 || options.byContent) {
        std::fputs(previewUsage, stderr);
        return 2;
    }
    const std::string& bmpPath = rest->back();

    platform::PictureBox box;
    bool shown = false;
    std::string why;
    if (fromCache) {
        const std::string& slotText = rest->front();
        const long slot = ParseSlot(slotText);
        if (slot < 1) {
            std::fprintf(stderr, "glintrove-cli preview: '%s' is not a slot number\n\n%s", slotText.c_str(),
                         previewUsage);
            return 2;
        }
        platform::FolderList Dir1;
        platform::FileList File1;
        const SearchResult search = RunSearch(options, Dir1, File1);
        if (!search.Succeeded())
            return 1;
        // The slot's form is checked before the search and its range only after it, since only the
        // search knows how many images there are. For example, slot 7 when 5 were found is a usage
        // error with status 2.
        if (slot > search.count) {
            std::fprintf(stderr, "glintrove-cli preview: slot %ld does not exist: the search found %d %s\n", slot,
                         search.count, search.count == 1 ? "image" : "images");
            return 2;
        }
        // The slot indexes ImageRecords directly, the same numbering list prints.
        shown = PreviewRecord(MAinModule::ImageRecords[static_cast<std::size_t>(slot)], box, &why);
    } else {
        shown = PreviewFileOrEntry(args[0], box, &why);
    }
    // why, filled by either preview call, feeds PreviewErrorText for the message shown.
    if (!shown) {
        platform::MsgBox(PreviewErrorText(why), platform::vbCritical, "Error");
        return 1;
    }
    std::string error;
    if (!platform::WriteBmp24(box.WidthPixels(), box.HeightPixels(), box.Bits(), box.Stride(), bmpPath, &error)) {
        platform::MsgBox("Cannot write " + bmpPath + ": " + error, platform::vbCritical, "Error");
        return 1;
    }
    return 0;
}

} // namespace cli
