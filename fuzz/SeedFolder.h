// What every fuzz_*_seeds program shares: one argument, the folder to write
// into, and each seed written there as a file of its own name.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace seedfolder {

struct Seed {
    const char* name;
    std::vector<unsigned char> bytes;
};

// The folder named on the command line; empty, after printing the usage, when
// there is not exactly one.
inline std::string FolderArgument(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return {};
    }
    return argv[1];
}

// Writes each seed as <folder>/<name>. A seed with no bytes means its maker
// failed: it is reported as a failure, not written as an empty seed. The exit
// status: 0, or 1 after naming the first seed that could not be written.
inline int WriteSeeds(const std::string& folder, const std::vector<Seed>& seeds)
{
    for (const Seed& seed : seeds) {
        std::ofstream out(folder + "/" + seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        out.close();
        if (seed.bytes.empty() || !out) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}

} // namespace seedfolder
