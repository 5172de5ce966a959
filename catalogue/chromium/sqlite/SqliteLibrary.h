#pragma once
// SQLite, loaded the first time a cache in SQLite's format is read: no other
// run pays for loading and binding it. Its header gives the types and
// constants; the functions are called through Sqlite().

#include <sqlite3.h>

#include <string>

struct SqliteFunctions {
    decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&sqlite3_blob_close) blob_close = nullptr;
    decltype(&sqlite3_blob_open) blob_open = nullptr;
    decltype(&sqlite3_blob_read) blob_read = nullptr;
    decltype(&sqlite3_blob_reopen) blob_reopen = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_column_blob) column_blob = nullptr;
    decltype(&sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&sqlite3_column_int) column_int = nullptr;
    decltype(&sqlite3_column_int64) column_int64 = nullptr;
    decltype(&sqlite3_column_type) column_type = nullptr;
    decltype(&sqlite3_db_config) db_config = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_limit) limit = nullptr;
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
};

// Loads SQLite once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const SqliteFunctions* LoadSqlite(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful LoadSqlite().
const SqliteFunctions& Sqlite();
