// Writes the seeds of fuzz_blockfile into a folder: small blockfile caches
// from the fixture writer, packed as BlockfileFuzzer.cpp reads its input
// (four u32 lengths; index, data_0, data_1 and data_2, each block file
// without the zeros of its header past the first 16 bytes; f_000001).
//
//   fuzz_blockfile_seeds fuzz/seeds/blockfile

#include "BlockfileCacheFixture.h"
#include "SeedFolder.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fx = blockfilefixture;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kHeaderKept = 16;

fx::Entry MakeEntry(const std::string& url, std::size_t bodyBytes, fx::Storage storage = fx::Storage::Auto)
{
    fx::Entry entry;
    entry.key = "1/0/_dk_http://a.test http://a.test " + url;
    entry.body = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    entry.body.resize(bodyBytes, 0x5A);
    entry.bodyStorage = storage;
    return entry;
}

Bytes Pack(fx::Files files)
{
    const char* names[] = {"index", "data_0", "data_1", "data_2"};
    Bytes packed(16, 0);
    Bytes parts;
    for (std::size_t i = 0; i < 4; ++i) {
        Bytes part = files[names[i]];
        if (i != 0 && part.size() >= fx::BlockHeaderBytes)
            part.erase(part.begin() + kHeaderKept, part.begin() + fx::BlockHeaderBytes);
        simplecachefixture::PutU32(packed, 4 * i, static_cast<std::uint32_t>(part.size()));
        parts.insert(parts.end(), part.begin(), part.end());
    }
    packed.insert(packed.end(), parts.begin(), parts.end());
    const Bytes& separate = files["f_000001"];
    packed.insert(packed.end(), separate.begin(), separate.end());
    return packed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;

    // Today's cache: bodies in 256-byte and 1 KiB blocks and in an f_ file.
    fx::Cache today;
    today.tableLength = 8;
    today.entries = {MakeEntry("http://a.test/a.png", 60), MakeEntry("http://a.test/b.png", 1500),
                     MakeEntry("http://a.test/c.png", 40, fx::Storage::SeparateFile)};
    today.entries[1].response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "br"}};

    // An older one: one chain, a key of two blocks, an empty body, a doomed entry.
    fx::Cache older;
    older.version = fx::Version2_0;
    older.tableLength = 1;
    older.entries = {MakeEntry("http://b.test/" + std::string(200, 'k'), 30), MakeEntry("http://b.test/empty", 0),
                     MakeEntry("http://b.test/doomed", 20)};
    older.entries[0].response.statusLine = "HTTP/1.0 404 Not Found";
    older.entries[0].response.extraFlags = 0;
    older.entries[2].state = fx::StateDoomed;

    // Version 2.1 with a key too long to keep inline, in 1 KiB blocks, and a loop.
    fx::Cache looped;
    looped.version = fx::Version2_1;
    looped.tableLength = 2;
    looped.entries = {MakeEntry("http://c.test/" + std::string(1000, 'k'), 50), MakeEntry("http://c.test/x", 50),
                      MakeEntry("http://c.test/y", 50)};
    std::vector<fx::Placed> placed;
    fx::Files loopedFiles = fx::BuildCache(looped, &placed);
    fx::Apply(fx::Damage::ChainLoop, loopedFiles, placed, 2);

    return seedfolder::WriteSeeds(folder, {
                                              {"today", Pack(fx::BuildCache(today))},
                                              {"older", Pack(fx::BuildCache(older))},
                                              {"long-key-and-loop", Pack(std::move(loopedFiles))},
                                          });
}
