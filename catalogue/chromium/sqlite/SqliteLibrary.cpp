/*
 * Binds SQLite's functions from a shared library once per process. Library() hands LoadOnce two
 * library file names and Bind, which fills a SqliteFunctions table. LoadSqlite returns that table,
 * or null with a reason. Sqlite() returns the same table without any check, so callers must first
 * succeed with LoadSqlite.
 */
#include "SqliteLibrary.h"

#include "SharedLibrary.h"

namespace {

bool Bind(const SharedLibrary& library, SqliteFunctions& f, std::string* why)
{
    // Each of the 20 fields of SqliteFunctions is bound to its sqlite3_ symbol. The && chain stops
    // at the first symbol that cannot be bound, leaving the rest untried and *why set by that
    // Bind.
    return library.Bind(f.bind_int64, "sqlite3_bind_int64", why) &&
           library.Bind(f.blob_close, "sqlite3_blob_close", why) &&
           library.Bind(f.blob_open, "sqlite3_blob_open", why) &&
           library.Bind(f.blob_read, "sqlite3_blob_read", why) &&
           library.Bind(f.blob_reopen, "sqlite3_blob_reopen", why) &&
           library.Bind(f.busy_timeout, "sqlite3_busy_timeout", why) &&
           library.Bind(f.close_v2, "sqlite3_close_v2", why) &&
           library.Bind(f.column_blob, "sqlite3_column_blob", why) &&
           library.Bind(f.column_bytes, "sqlite3_column_bytes", why) &&
           library.Bind(f.column_int, "sqlite3_column_int", why) &&
           library.Bind(f.column_int64, "sqlite3_column_int64", why) &&
           library.Bind(f.column_type, "sqlite3_column_type", why) &&
           library.Bind(f.db_config, "sqlite3_db_config", why) &&
           library.Bind(f.errmsg, "sqlite3_errmsg", why) &&
           library.Bind(f.exec, "sqlite3_exec", why) &&
           library.Bind(f.finalize, "sqlite3_finalize", why) &&
           library.Bind(f.limit, "sqlite3_limit", why) &&
           library.Bind(f.open_v2, "sqlite3_open_v2", why) &&
           library.Bind(f.prepare_v2, "sqlite3_prepare_v2", why) &&
           library.Bind(f.step, "sqlite3_step", why);
}

const LoadedLibrary<SqliteFunctions>& Library()
{
    // Every caller goes through this one LoadOnce call, so the library and its bound table are
    // shared by LoadSqlite and Sqlite().
    return LoadOnce<SqliteFunctions>("libsqlite3.so.0", "libsqlite3-0", Bind);
}

} // namespace

const SqliteFunctions* LoadSqlite(std::string* why)
{
    return Library().Get(why);
}

// No load or success check happens here; it relies on an earlier LoadSqlite() having returned
// non-null.
const SqliteFunctions& Sqlite()
{
    return Library().functions;
}
