// Writes the seeds of fuzz_sqlite into a folder: body layouts (first byte 0)
// whole, with a gap, an overlap and a body_end past the blobs; and shard files
// (first byte 1) from the fixture writer, with 512-byte pages to stay small.
//
//   fuzz_sqlite_seeds fuzz/seeds/sqlite

#include "SeedFolder.h"
#include "SqliteCacheFixture.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
namespace fx = sqlitecachefixture;
namespace sx = simplecachefixture;
using Bytes = std::vector<unsigned char>;

const Bytes kBody = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

void Put(Bytes& bytes, std::uint64_t value, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A layout input: body_end, the rows, then their bytes from kBody.
Bytes Layout(std::int64_t bodyEnd, const std::vector<std::pair<std::int64_t, std::int64_t>>& rows)
{
    Bytes bytes = {0};
    Put(bytes, static_cast<std::uint64_t>(bodyEnd), 8);
    Put(bytes, rows.size(), 1);
    for (const auto& [start, end] : rows) {
        Put(bytes, static_cast<std::uint64_t>(start), 8);
        Put(bytes, static_cast<std::uint64_t>(end), 8);
        Put(bytes, static_cast<std::uint64_t>(end - start), 2);
    }
    for (const auto& [start, end] : rows)
        bytes.insert(bytes.end(), kBody.begin() + start, kBody.begin() + end);
    return bytes;
}

// The shard file of shard, written by the fixture writer into scratch; empty on failure.
Bytes ShardFile(const fs::path& scratch, const fx::Shard& shard)
{
    std::string why;
    if (!fx::WriteCacheFolder(scratch.string(), {shard}, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return {};
    }
    std::ifstream in(scratch / "sqldb0", std::ios::binary);
    Bytes bytes = {1};
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;
    const fs::path scratch =
        fs::temp_directory_path() / ("fuzz_sqlite_seeds." + std::to_string(std::random_device()()));

    sx::Response response;
    response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "gzip"}};
    fx::Shard cache;
    cache.pageSize = 512;
    cache.journal = false;
    cache.resources = {fx::MakeResource("1/0/_dk_http://a.test http://a.test http://a.test/p.png", response, kBody, 6),
                       fx::MakeResource("http://b.test/q", {}, kBody)};
    cache.resources[1].doomed = true;
    fx::Shard unindexed = cache;
    unindexed.resources[1].doomed = false;
    unindexed.sql = "DROP INDEX index_blobs_res_id_start";

    std::vector<seedfolder::Seed> seeds = {
        {"layout-whole", Layout(16, {{0, 6}, {6, 12}, {12, 16}})},
        {"layout-gap", Layout(16, {{0, 6}, {8, 16}})},
        {"layout-overlap", Layout(16, {{0, 8}, {6, 16}})},
        {"layout-body-end-past-the-blobs", Layout(40, {{0, 16}})},
        {"shard", ShardFile(scratch / "cache", cache)},
        {"shard-without-index", ShardFile(scratch / "unindexed", unindexed)},
    };
    std::error_code error;
    fs::remove_all(scratch, error);
    return seedfolder::WriteSeeds(folder, seeds);
}
