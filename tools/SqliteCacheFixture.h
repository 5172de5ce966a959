#pragma once
// Writes folders in the SQLite format of Chromium's disk cache for tests and
// fuzzing seeds: the `index` marker and shards sqldb0, sqldb1, ... with the
// browser's tables (resources, blobs, meta), each resource's body split into
// blobs as asked, or laid out blob by blob to damage it; also shards that are
// not SQLite databases or hold other tables.

#include "SimpleCacheFixture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sqlitecachefixture {

// One row of `blobs`: the range of the body it claims and its bytes, which
// need not agree.
struct Blob {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<unsigned char> bytes;
};

// body in blobs of blobBytes bytes (the last one shorter), in start order;
// one blob when blobBytes is 0, none when body is empty.
std::vector<Blob> SplitBody(const std::vector<unsigned char>& body, std::size_t blobBytes = 0);

// One row of `resources` and its blobs.
struct Resource {
    std::string key = "1/0/_dk_http://example.test http://example.test http://example.test/a.png";
    std::vector<unsigned char> head = simplecachefixture::ResponseRecord({});  // the response record
    std::vector<Blob> blobs;  // inserted in this order
    std::int64_t bodyEnd = 0;
    std::int64_t lastUsed = simplecachefixture::ChromiumTime(1'797'129'510);  // Chromium time
    bool doomed = false;
};

// A resource whose body is in blobs of blobBytes (see SplitBody), body_end its size.
Resource MakeResource(const std::string& key, const simplecachefixture::Response& response,
                      const std::vector<unsigned char>& body, std::size_t blobBytes = 0);

enum class ShardKind {
    Cache,        // the browser's tables with the resources
    Garbage,      // bytes that are not an SQLite database
    OtherTables,  // an SQLite database without the cache's tables
    Absent,       // no file: a gap in the shard numbers
};

struct Shard {
    ShardKind kind = ShardKind::Cache;
    std::vector<Resource> resources;  // res_id 1, 2, ... in this order
    std::string sql;                  // run on a Cache shard once it is written, to change it
    bool journal = true;              // an empty `-journal` file beside it, as the browser leaves one
    int pageSize = 0;                 // SQLite's page size (512 keeps fuzzing seeds small); 0: its default
};

// Writes folder (created when missing): `index` with the 17-byte marker and
// sqldb<i> for shards[i]. False, with *why when given, on failure.
bool WriteCacheFolder(const std::string& folder, const std::vector<Shard>& shards, std::string* why = nullptr);

// Overwrites in place, as a writer of the live database would, the bytes of
// the blob of res_id resId in shard (a written Cache shard) with bytes of
// the same size. False, with *why when given, on failure.
bool RewriteBlob(const std::string& shard, std::int64_t resId, const std::vector<unsigned char>& bytes,
                 std::string* why = nullptr);

} // namespace sqlitecachefixture
