// Writes the seeds of fuzz_decode into a folder: a small picture-like body, a
// script and 1 MiB of zeros in each encoding, in the fuzzer's input layout
// (encoding byte, output cap byte, body).
//
//   fuzz_decode_seeds fuzz/seeds/decode

#include "ContentEncoder.h"
#include "SeedFolder.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using contentencoder::Wrapping;

// The fuzzer's input: encoding byte, output cap byte, body.
std::vector<unsigned char> Framed(unsigned char encoding, unsigned char capPower, const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> bytes{encoding, capPower};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;

    // A PNG signature and header, then text that compresses.
    std::vector<unsigned char> picture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                       0,    0,   0,   16,  0,    0,    0,    16,   8, 6, 0, 0,  0};
    for (int i = 0; i < 6; ++i) {
        const std::string text = "tEXtComment: a picture sent compressed ";
        picture.insert(picture.end(), text.begin(), text.end());
    }

    const struct {
        const char* name;
        unsigned char encoding;  // as the fuzzer numbers them
        Wrapping wrapping;
    } kinds[] = {
        {"gzip", 1, Wrapping::Gzip},      {"zlib", 2, Wrapping::Zlib}, {"raw-deflate", 2, Wrapping::RawDeflate},
        {"br", 3, Wrapping::Brotli},      {"zstd", 4, Wrapping::Zstd},
    };
    // A script, as most compressed bodies are: the look at a body's first
    // bytes rules these out without decoding them.
    std::vector<unsigned char> script;
    for (int i = 0; i < 40; ++i) {
        const std::string line = "function f" + std::to_string(i) + "(a) { return a * " + std::to_string(i * 7) + "; }\n";
        script.insert(script.end(), line.begin(), line.end());
    }
    std::vector<std::string> names;  // the seeds keep pointers into these
    names.reserve(2 * std::size(kinds));
    std::vector<seedfolder::Seed> seeds = {{"identity", Framed(0, 17, picture)}};
    for (const auto& kind : kinds) {
        seeds.push_back({kind.name, Framed(kind.encoding, 17, contentencoder::Encode(kind.wrapping, picture))});
        names.push_back(std::string(kind.name) + "-zeros");
        seeds.push_back({names.back().c_str(), Framed(kind.encoding, 17, contentencoder::Zeros(kind.wrapping, 1))});
        names.push_back(std::string(kind.name) + "-script");
        seeds.push_back({names.back().c_str(), Framed(kind.encoding, 17, contentencoder::Encode(kind.wrapping, script))});
    }
    return seedfolder::WriteSeeds(folder, seeds);
}
