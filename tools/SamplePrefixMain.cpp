// glintrove-sample-prefix <dir>: writes a small Wine prefix with a web cache,
// for trying the program where no Wine prefix exists.

#include "SamplePrefix.h"

#include <cstdio>
#include <string>

namespace {

const char* const usage =
    "Usage: glintrove-sample-prefix <dir>\n"
    "\n"
    "Writes a small Wine prefix into <dir>: a user.reg naming the web cache, the\n"
    "C: drive link and a cache with a few pictures. An earlier sample in <dir> is\n"
    "replaced; a folder holding anything else is left alone.\n"
    "Use it with: WINEPREFIX=<dir> glintrove-cli list\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string error;
    if (!sampleprefix::Write(argv[1], &error)) {
        std::fprintf(stderr, "glintrove-sample-prefix: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
