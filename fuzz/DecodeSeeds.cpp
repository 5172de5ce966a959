// Writes the seeds of fuzz_decode into a folder: a small picture-like body in
// each encoding, and 1 MiB of zeros in each, in the fuzzer's input layout
// (encoding byte, output cap byte, body).
//
//   fuzz_decode_seeds fuzz/seeds/decode

#include "ContentEncoder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using contentencoder::Wrapping;

bool Write(const std::string& path, unsigned char encoding, unsigned char capPower,
           const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> bytes{encoding, capPower};
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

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
    bool ok = Write(folder + "/identity", 0, 17, picture);
    for (const auto& kind : kinds) {
        ok = Write(folder + "/" + kind.name, kind.encoding, 17, contentencoder::Encode(kind.wrapping, picture)) && ok;
        const std::string zeros = folder + "/" + kind.name + "-zeros";
        ok = Write(zeros, kind.encoding, 17, contentencoder::Zeros(kind.wrapping, 1)) && ok;
    }
    if (!ok) {
        std::perror(folder.c_str());
        return 1;
    }
    return 0;
}
