#include "Commands.h"

#include "FileList.h"
#include "FolderList.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "Search.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

const char* const listUsage =
    "Usage: glintrove-cli list\n"
    "\n"
    "Searches the web cache of the Wine prefix ($WINEPREFIX, else ~/.wine) as the\n"
    "Search button does and prints one line per image found, in table order:\n"
    "  <slot> TAB <file name> TAB <folder> TAB <full path>\n"
    "At most 500 images are listed.\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "Exit status: 0 success, 1 an error was reported, 2 usage error.\n";

} // namespace

int RunList(const Args& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(listUsage, stdout);
        return 0;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "glintrove-cli list: unexpected argument '%s'\n\n%s", args[0].c_str(), listUsage);
        return 2;
    }

    platform::ConsoleMessageBox console;
    CountingMessageBox boxes(console);
    platform::ScopedMessageBoxService installed(boxes);

    platform::FolderList Dir1;
    platform::FileList File1;
    const std::int16_t count = RunSearch(Dir1, File1);

    std::string line;
    for (std::int16_t slot = 1; slot <= count; ++slot) {
        if (!MAinModule::IsValidSlot(slot))
            break;
        const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
        line = std::to_string(slot);
        line += '\t';
        line += record.FileName;
        line += '\t';
        line += record.FolderPath;
        line += '\t';
        line += record.FullPath;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // A listing cut short (a full disk, a closed pipe) must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli list: could not write the list to standard output\n", stderr);
        return 1;
    }
    return ExitStatus(boxes);
}

} // namespace cli
