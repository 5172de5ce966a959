#pragma once
// Owners of SQLite's handles: a connection, a prepared statement, an open
// blob. The connection is closed with sqlite3_close_v2, so that it goes
// whatever order its statements and blobs are released in.

#include "SqliteLibrary.h"

#include <memory>

struct SqliteCloser {
    void operator()(sqlite3* db) const { Sqlite().close_v2(db); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { Sqlite().finalize(statement); }
};
struct SqliteBlobCloser {
    void operator()(sqlite3_blob* blob) const { Sqlite().blob_close(blob); }
};

using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;
using SqliteBlob = std::unique_ptr<sqlite3_blob, SqliteBlobCloser>;
