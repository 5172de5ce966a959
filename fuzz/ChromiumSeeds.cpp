// Writes the seeds of fuzz_chromium into a folder: small Simple Cache entry
// files in both record sizes, response records alone, and indexes, from the
// fixture writer.
//
//   fuzz_chromium_seeds fuzz/seeds/chromium

#include "SeedFolder.h"
#include "SimpleCacheFixture.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fx = simplecachefixture;

const std::vector<unsigned char> kBody = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;

    // Today's entries: split key, 24-byte records, the key's SHA-256.
    fx::Entry padded;
    padded.key = "1/0/_dk_http://a.test http://a.test http://a.test/p.png";
    padded.body = kBody;
    padded.response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "gzip"}};

    // Older ones: bare key, 20-byte records, no SHA-256, an older record.
    fx::Entry packed;
    packed.key = "http://b.test/q";
    packed.body = kBody;
    packed.records = fx::Records::Packed20;
    packed.keySha256 = false;
    packed.response.statusLine = "HTTP/1.0 404 Not Found";
    packed.response.headers = {{"content-type", "text/html"}};
    packed.response.extraFlags = 0;
    packed.response.truncated = true;

    fx::Index index;
    index.entries = {{fx::HashOfKey(padded.key), fx::ChromiumTime(1'797'129'509), 680},
                     {fx::HashOfKey(packed.key), fx::ChromiumTime(1'600'000'000), 300}};
    fx::Index oldIndex = index;
    oldIndex.version = 6;

    return seedfolder::WriteSeeds(folder, {
                                              {"entry-padded", fx::BuildEntry(padded)},
                                              {"entry-packed", fx::BuildEntry(packed)},
                                              {"record-newer", fx::ResponseRecord(padded.response)},
                                              {"record-older", fx::ResponseRecord(packed.response)},
                                              {"index", fx::BuildIndex(index)},
                                              {"index-version-6", fx::BuildIndex(oldIndex)},
                                          });
}
