#include "Commands.h"

#include "FileList.h"
#include "FolderList.h"
#include "ImageExport.h"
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
    "Usage: glintrove-cli export <folder> [<slot>...]\n"
    "\n"
    "Searches the web cache of the Wine prefix ($WINEPREFIX, else ~/.wine) as the\n"
    "Search button does, then copies the images of the given slots (as numbered\n"
    "by 'glintrove-cli list'; all of them when no slot is given) into <folder>,\n"
    "each named after the cached file with its last three characters replaced\n"
    "by \"png\". Files of the same name are replaced; when two images share a\n"
    "name, the one in the higher slot remains. Prints each file written.\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "Exit status: 0 every copy made, 1 a copy failed or an error was reported,\n"
    "2 usage error.\n";

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "glintrove-cli export: %s\n\n%s", problem.c_str(), exportUsage);
    return 2;
}

// A slot number in plain decimal digits, or 0 when the text is not one.
long ParseSlot(const std::string& text)
{
    long slot = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, slot);
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return 0;
    return slot;
}

} // namespace

int RunExport(const Args& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(exportUsage, stdout);
        return 0;
    }
    if (args.empty())
        return UsageError("missing <folder>");
    const std::string& folder = args[0];

    // Slots are checked twice: their form now, their range once the search
    // has counted the images.
    std::vector<long> slots;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const long slot = ParseSlot(args[i]);
        if (slot < 1)
            return UsageError("'" + args[i] + "' is not a slot number");
        slots.push_back(slot);
    }

    platform::ConsoleMessageBox console;
    CountingMessageBox boxes(console);
    platform::ScopedMessageBoxService installed(boxes);

    // Checked before the search so that a mistyped folder is reported as
    // such, also when there turns out to be nothing to copy.
    std::error_code statError;
    if (!std::filesystem::is_directory(folder, statError)) {
        platform::MsgBox("The folder " + folder + " does not exist.", platform::vbCritical, "Error");
        return 1;
    }

    platform::FolderList Dir1;
    platform::FileList File1;
    const std::int16_t count = RunSearch(Dir1, File1);

    std::vector<bool> ticked(static_cast<std::size_t>(count), slots.empty());
    for (const long slot : slots) {
        if (slot > count)
            return UsageError("slot " + std::to_string(slot) + " does not exist: the search found " +
                              std::to_string(count) + (count == 1 ? " image" : " images"));
        ticked[static_cast<std::size_t>(slot - 1)] = true;
    }

    const ImageExport::ExportResult result = ImageExport::ExportImages(ticked, folder);
    for (const std::string& written : result.copied)
        std::printf("%s\n", written.c_str());
    const bool copiedAll = ImageExport::ReportExport(result);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli export: could not write the list of copies to standard output\n", stderr);
        return 1;
    }
    return copiedAll ? ExitStatus(boxes) : 1;
}

} // namespace cli
