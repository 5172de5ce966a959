// Writes the seeds of fuzz_index into a folder: small indexes from the
// fixture writer, in the compact form the fuzzer reads (the allocation
// bitmap between header and first block left out, the file cut after its
// last entry).
//
//   fuzz_index_seeds fuzz/seeds/index

#include "SeedFolder.h"
#include "UrlCacheIndexFixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace fx = urlcachefixture;

constexpr std::size_t kHeaderBytes = 0x250;

std::vector<unsigned char> Compact(const fx::Index& index)
{
    fx::Layout layout;
    const std::vector<unsigned char> bytes = fx::Build(index, &layout);
    std::size_t end = layout.tables.back() + 0x1000;
    for (const fx::Layout::Placed& entry : layout.entries)
        end = std::max<std::size_t>(end, entry.offset + entry.blocks * fx::BlockBytes);
    std::vector<unsigned char> compact(bytes.begin(), bytes.begin() + kHeaderBytes);
    compact.insert(compact.end(), bytes.begin() + fx::BlocksStart, bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return compact;
}

fx::Entry Url(const std::string& address, std::uint8_t folder, const std::string& name, const std::string& type)
{
    return {address, folder, name, 400, 0x01dd8a91dc2fe400, 0x01dd8a91e1dcf670, fx::ResponseHeaders(type, 400)};
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;

    // Wine's signature, four folders, entries of every kind the reader meets.
    fx::Index wine;
    wine.folders = {"WH4LJXW3", "S9Q8FE0I", "4XWBP0NA", "0PIYMHRP"};
    wine.entries = {
        Url("http://127.0.0.1:8831/pics/rose.png", 1, "rose[0]", "image/png"),
        Url("http://127.0.0.1:8831/page/", 0, "KJASJXW3", "text/html"),
        Url("http://127.0.0.1:8831/emo/smile_noext", 3, "smile_noext[0]", "application/octet-stream"),
        Url("http://127.0.0.1:8831/nofile", fx::NoFolder, "", ""),
    };
    fx::Entry deleted = Url("http://127.0.0.1:8831/gone.png", 2, "gone[0]", "image/png");
    deleted.keyFlags = 1;
    fx::Entry redirect = Url("http://127.0.0.1:8831/moved", fx::NoFolder, "", "");
    redirect.tag = "REDR";
    redirect.keyFlags = 5;
    wine.entries.push_back(deleted);
    wine.entries.push_back(redirect);

    // Windows' signature and a chain of three tables.
    fx::Index windows;
    windows.signature = fx::WindowsSignature;
    windows.folders = {"ABCDEFGH", "12345678"};
    windows.slotsPerTable = 1;
    windows.entries = {
        Url("http://example.test/a.gif", 0, "a[1]", "image/gif"),
        Url("http://example.test/b", 1, "b[0]", "text/plain; charset=utf-8"),
        Url("http://example.test/c.png?x=1", 1, "c[0]", "image/png"),
    };

    // One entry, one folder.
    fx::Index single;
    single.entries = {Url("http://x.test/x.png", 0, "x[0]", "image/png")};

    return seedfolder::WriteSeeds(
        folder, {{"wine", Compact(wine)}, {"windows-chain", Compact(windows)}, {"single", Compact(single)}});
}
