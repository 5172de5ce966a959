/*
 * Implements the export sub-command. It strips the search options, takes the first remaining
 * argument as the target folder and the rest as slot numbers, checks that the folder exists, runs
 * the shared search, turns the slots into one tick per found image, then hands those ticks to
 * ImageExport::ExportImages. Each written file is printed escaped, and ReportExport reports the
 * outcome. The exit status combines that outcome with whether standard output could be written.
 */
#include "Commands.h"

#include "FileList.h"
#include "FolderList.h"
#include "ImageExport.h"
#include "LineEscape.h"
#include "MessageBox.h"
#include "Search.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {
namespace {

const char* const exportUsage =
    "Usage: glintrove-cli export [--cache <cache>] [--kinds <list>] [--by-content] <folder> [<slot>...]\n"
    "\n"
    "Searches the web cache of the Wine prefix ($WINEPREFIX, else ~/.wine) as the\n"
    "Search button does, or the cache in <cache> (as 'glintrove-cli list --cache'\n"
    "takes it), then copies the images of the given slots (as numbered by\n"
    "'glintrove-cli list'; all of them when no slot is given) into <folder>.\n"
    "A file found by its name is named after it with its last three characters\n"
    "replaced by \"png\" (pic.bin: pic.png); a file found by its content keeps\n"
    "its name and gets \".png\" added (logo[0]: logo[0].png). A picture from a\n"
    "Firefox or Chromium cache is saved as the server sent it, its\n"
    "Content-Encoding undone, and named after the last part of its address\n"
    "with \".png\" as its extension (.../img/my%20photo.jpg: my photo.png; an\n"
    "address ending in / gives the host's name). A picture of another kind\n"
    "than PNG (--kinds) takes its kind's extension in place of png: .jpg, .gif,\n"
    ".webp, .avif, .svg, .ico or .bmp. Files of the same\n"
    "name in <folder> are replaced. When two images of one export would get the\n"
    "same name, or names that differ only in case, an identical copy is skipped\n"
    "and a different picture is saved as \"<name> (2).png\", \"<name> (3).png\"\n"
    "and so on in slot order: no file this export wrote is replaced.\n"
    "Prints each file written, escaped as 'glintrove-cli list' escapes names.\n"
    "\n"
    "  --cache <cache>  search this cache instead of the Wine prefix's\n"
    "  --kinds <list>  the kinds of picture to look for, as 'glintrove-cli list'\n"
    "                takes them (default: png)\n"
    "  --by-content  find the images of a Wine cache by their content only\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "Exit status: 0 every copy made, 1 a copy failed or an error was reported,\n"
    "2 usage error.\n";

// Prints the problem and the full usage to standard error and returns the usage status 2, so
// callers can return its result directly.
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "glintrove-cli export: %s\n\n%s", problem.c_str(), exportUsage);
    return 2;
}

} // namespace

int RunExport(const Args& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(exportUsage, stdout);
        return 0;
    }
    SearchOptions options;
    std::string problem;
    const auto rest = TakeSearchOptions(args, options, &problem);
    if (!rest)
        return UsageError(problem);
    // The folder is the first argument left after the options. Since options may stand anywhere,
    // "export a --kinds all 3" gives folder a and slot 3.
    const std::size_t first = 0;
    if (rest->size() <= first)
        return UsageError("missing <folder>");
    const std::string& folder = (*rest)[first];

    // Slots are checked twice: their form now, their range once the search
    // has counted the images.
    std::vector<long> slots;
    for (std::size_t i = first + 1; i < rest->size(); ++i) {
        // ParseSlot gives 0 for anything that is not plain decimal digits, so "0", "-2" and "3x"
        // all fail this test.
        const long slot = ParseSlot((*rest)[i]);
        if (slot < 1)
            return UsageError("'" + (*rest)[i] + "' is not a slot number");
        slots.push_back(slot);
    }

    // Checked before the search so that a mistyped folder is reported as
    // such, also when there turns out to be nothing to copy.
    std::error_code statError;
    if (!std::filesystem::is_directory(folder, statError)) {
        platform::MsgBox("The folder " + folder + " does not exist.", platform::vbCritical, "Error");
        return 1;
    }

    platform::FolderList Dir1;
    platform::FileList File1;
    const SearchResult search = RunSearch(options, Dir1, File1);
    // The user has been told why; there is nothing to copy from.
    if (!search.Succeeded())
        return 1;
    const std::int16_t count = search.count;

    // One flag per found image, at index slot-1. With no slots given every flag starts true, so 3
    // images give {true,true,true}; slot 2 alone gives {false,true,false}.
    std::vector<bool> ticked(static_cast<std::size_t>(count), slots.empty());
    for (const long slot : slots) {
        // The range can be checked only now that the count is known; a slot out of range stops the
        // command before anything is copied.
        if (slot > count)
            return UsageError("slot " + std::to_string(slot) + " does not exist: the search found " +
                              std::to_string(count) + (count == 1 ? " image" : " images"));
        ticked[static_cast<std::size_t>(slot - 1)] = true;
    }

    const ImageExport::ExportResult result = ImageExport::ExportImages(ticked, folder);
    for (const std::string& written : result.copied)
        std::printf("%s\n", EscapeForLine(written).c_str());
    // ReportExport's result decides the exit status only after standard output has been checked,
    // so a failed write of the list gives 1 even when every copy was made.
    const bool copiedAll = ImageExport::ReportExport(result);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli export: could not write the list of copies to standard output\n", stderr);
        return 1;
    }
    return copiedAll ? 0 : 1;
}

} // namespace cli
