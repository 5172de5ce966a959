/*
 * Implements the list sub-command. After taking the search options and an optional --long, it runs
 * the shared search, then walks MAinModule::ImageRecords from slot 1 up to the found count,
 * printing one escaped tab-separated line per record. In long form, browser-cache records carry
 * their own address, type and size, while Wine records look theirs up in an index read once before
 * the loop. Records are still printed when the search did not fully succeed, but the exit status
 * is then 1.
 */
#include "Commands.h"

#include "FileList.h"
#include "FolderList.h"
#include "LineEscape.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "PictureEntry.h"
#include "Search.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

const char* const listUsage =
    "Usage: glintrove-cli list [--cache <folder>] [--kinds <list>] [--by-content] [--long]\n"
    "\n"
    "Searches the web cache of the Wine prefix ($WINEPREFIX, else ~/.wine) as the\n"
    "Search button does, or the cache in <folder>, and prints one line per image\n"
    "found, in table order:\n"
    "  <slot> TAB <file name> TAB <folder> TAB <full path>\n"
    "At most 500 images are listed. In a Wine cache the search takes the *.bin\n"
    "files; when there are none (Wine stores cached files without extension),\n"
    "every file that starts with the PNG signature. In a Firefox or Chromium\n"
    "cache it takes every entry whose body is a PNG picture, most recently used\n"
    "first (the newest 500 when there are more); the file name is the entry's\n"
    "file. With --kinds, pictures of those kinds are taken, told by their\n"
    "content, in place of PNG alone.\n"
    "\n"
    "  --cache <folder>  search this cache instead: a Firefox cache2 folder (or\n"
    "                its entries folder, or the profile folder holding it), a\n"
    "                Chromium cache folder (Cache_Data, or the Cache folder\n"
    "                holding it) or a Wine cache folder (Content.IE5, or the\n"
    "                folder holding it); 'glintrove-cli caches' lists them\n"
    "  --kinds <list>  the kinds of picture to look for, comma-separated, from\n"
    "                png,jpeg,gif,webp,avif,svg,ico,bmp, or all (default: png)\n"
    "  --by-content  find the images of a Wine cache by their content only\n"
    "  --long        add four columns: the address the picture came from, its\n"
    "                Content-Type and its size in bytes (for a Wine cache from\n"
    "                its index.dat, each empty when the index does not know the\n"
    "                file; for a browser's cache the size of the picture itself,\n"
    "                its Content-Encoding undone), then the picture's kind as\n"
    "                --kinds names it (a *.bin file found by its name counts\n"
    "                as png)\n"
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
    SearchOptions options;
    std::string problem;
    const auto rest = TakeSearchOptions(args, options, &problem);
    if (!rest) {
        std::fprintf(stderr, "glintrove-cli list: %s\n\n%s", problem.c_str(), listUsage);
        return 2;
    }
    bool longFormat = false;
    for (const std::string& arg : *rest) {
        // --long may appear once; a second --long, like any other leftover argument, is reported
        // as unexpected.
        if (arg == "--long" && !longFormat) {
            longFormat = true;
        } else {
            std::fprintf(stderr, "glintrove-cli list: unexpected argument '%s'\n\n%s", arg.c_str(), listUsage);
            return 2;
        }
    }
    platform::FolderList Dir1;
    platform::FileList File1;
    const SearchResult search = RunSearch(options, Dir1, File1);
    // Only a refused --cache folder stops here; other search outcomes still list whatever the
    // table holds.
    if (search.refused)
        return 1;
    const std::int16_t count = search.count;
    const bool wine = search.cache.kind == CacheKind::Wine;
    // The index is read only when its columns are printed, which is long form of a successful Wine
    // search; otherwise IndexEntryOf below gets an empty UrlCacheIndex.
    const UrlCacheIndex index = longFormat && wine && search.Succeeded() ? MAinModule::ReadCacheIndex(Dir1)
                                                                          : UrlCacheIndex();

    std::string line;
    // ImageRecords is indexed by the slot itself, starting at 1. The loop stops early at the first
    // slot IsValidSlot rejects, even if the count says there are more.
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
        // Browser-cache records carry their own address and content type. The size comes from
        // RecordBodySize and is left empty when it has no value.
        if (longFormat && record.Kind != CacheKind::Wine) {
            const auto size = RecordBodySize(record);
            line += '\t';
            line += EscapeForLine(record.Address);
            line += '\t';
            line += EscapeForLine(record.ContentType);
            line += '\t';
            line += size ? std::to_string(*size) : std::string();
        } else if (longFormat) {
            const UrlCacheEntry* entry = MAinModule::IndexEntryOf(index, record);
            line += '\t';
            line += entry ? EscapeForLine(entry->address) : std::string();
            line += '\t';
            line += entry ? EscapeForLine(entry->contentType) : std::string();
            line += '\t';
            line += entry ? std::to_string(entry->fileSize) : std::string();
        }
        // The kind column comes last for every cache kind, named as --kinds names it.
        if (longFormat) {
            line += '\t';
            line += KindOption(record.Picture);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // A listing cut short (a full disk, a closed pipe) must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli list: could not write the list to standard output\n", stderr);
        return 1;
    }
    // Even a fully written list exits with 1 when the search reported a problem, so scripts can
    // tell partial results from complete ones.
    return search.Succeeded() ? 0 : 1;
}

} // namespace cli
