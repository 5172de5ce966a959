/*
 * Implements the caches sub-command. With no arguments it prints one tab-separated line per cache
 * that FindMachineCaches returns, each field escaped by EscapeForLine, and a failed write shows in
 * the exit status; a help flag given alone prints the usage instead.
 */
#include "Commands.h"

#include "LineEscape.h"
#include "MachineCaches.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {

const char* const cachesUsage =
    "Usage: glintrove-cli caches\n"
    "\n"
    "Lists the web caches found on this machine, one line each:\n"
    "  <kind> TAB <name> TAB <folder>\n"
    "<kind> is wine (the Wine prefix's cache, as its registry names it), firefox\n"
    "or chromium; <folder> is what 'glintrove-cli list --cache' takes. Fields are\n"
    "escaped as 'glintrove-cli list' escapes them. Browser caches are looked for\n"
    "in the places Firefox, Chromium-family browsers and Electron applications\n"
    "keep them under $HOME, $XDG_CACHE_HOME and $XDG_CONFIG_HOME (snap and flatpak\n"
    "places included). No cache found prints nothing.\n"
    "\n"
    "Exit status: 0 success, 1 the list could not be written, 2 usage error.\n";

} // namespace

int RunCaches(const Args& args)
{
    // Help is recognised only as the sole argument; "--help" among other arguments is reported as
    // an unexpected argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(cachesUsage, stdout);
        return 0;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "glintrove-cli caches: unexpected argument '%s'\n\n%s", args[0].c_str(), cachesUsage);
        return 2;
    }
    // The line buffer is reused across caches so its capacity carries over, and each line is
    // handed to fwrite whole.
    std::string line;
    for (const FoundCache& cache : FindMachineCaches()) {
        line = CacheKindWord(cache.kind);
        line += '\t';
        line += EscapeForLine(cache.name);
        line += '\t';
        line += EscapeForLine(cache.folder);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // The result of each fwrite is not checked; the flush and the stream's error flag catch any
    // failed write at the end, which gives exit status 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("glintrove-cli caches: could not write the list to standard output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace cli
