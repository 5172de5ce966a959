#pragma once
// Owners of SQLite's handles: a connection, a prepared statement, an open
// blob. The connection is closed with sqlite3_close_v2, so that it goes
// whatever order its statements and blobs are released in.

#include <sqlite3.h>

#include <memory>

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
struct SqliteBlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};

using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;
using SqliteBlob = std::unique_ptr<sqlite3_blob, SqliteBlobCloser>;
