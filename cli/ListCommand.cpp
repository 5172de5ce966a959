#include "Commands.h"

#include "FileList.h"
#include "FolderList.h"
#include "LineEscape.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "Search.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

const char* const listUsage =
    "Usage: glintrove-cli list [--by-content] [--long]\n"
    "\n"
    "Searches the web cache of the Wine prefix ($WINEPREFIX, else ~/.wine) as the\n"
    "Search button does and prints one line per image found, in table order:\n"
    "  <slot> TAB <file name> TAB <folder> TAB <full path>\n"
    "At most 500 images are listed. The search takes the *.bin files; when there\n"
    "are none (Wine stores cached files without extension), every file that\n"
    "starts with the PNG signature.\n"
    "\n"
    "  --by-content  find the images by their PNG signature only\n"
    "  --long        add three columns from the cache's index.dat: the address\n"
    "                the file came from, its Content-Type and its size in bytes\n"
    "                (each empty when the index does not know the file)\n"
    "\n"
    "In every field a backslash prints as \\\\, a tab as \\t, a line feed as \\n,\n"
    "a carriage return as \\r and any other control byte as \\xHH, so that each\n"
    "entry stays one line; other names print exactly as they are.\n"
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
    bool byContent = false;
    bool longFormat = false;
    for (const std::string& arg : args) {
        if (arg == "--by-content" && !byContent) {
            byContent = true;
        } else if (arg == "--long" && !longFormat) {
            longFormat = true;
        } else {
            std::fprintf(stderr, "glintrove-cli list: unexpected argument '%s'\n\n%s", arg.c_str(), listUsage);
            return 2;
        }
    }

    platform::FolderList Dir1;
    platform::FileList File1;
    const SearchResult search =
        RunSearch(Dir1, File1, byContent ? MAinModule::SearchMode::ByContent : MAinModule::SearchMode::Automatic);
    const std::int16_t count = search.count;
    const UrlCacheIndex index = longFormat ? MAinModule::ReadCacheIndex(Dir1) : UrlCacheIndex();

    std::string line;
    for (std::int16_t slot = 1; slot <= count; ++slot) {
        if (!MAinModule::IsValidSlot(slot))
            break;
        const ImageRecord& record = MAinModule::ImageRecords[static_cast<std::size_t>(slot)];
        line = std::to_string(slot);
        line += '\t';
        line += EscapeForLine(record.FileName);
        line += '\t';
        line += EscapeForLine(record.FolderPath);
        line += '\t';
        line += EscapeForLine(record.FullPath);
        if (longFormat) {
            const UrlCacheEntry* entry = MAinModule::IndexEntryOf(index, record);
            line += '\t';
            line += entry ? EscapeForLine(entry->address) : std::string();
            line += '\t';
            line += entry ? EscapeForLine(entry->contentType) : std::string();
            line += '\t';
            line += entry ? std::to_string(entry->fileSize) : std::string();
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // A listing cut short (a full disk, a closed pipe) must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli list: could not write the list to standard output\n", stderr);
        return 1;
    }
    return search.Succeeded() ? 0 : 1;
}

} // namespace cli
