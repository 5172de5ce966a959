#pragma once
// What a search of a browser's cache could not read, so that the user hears
// of the pictures that may be missing from the list: the files of the cache
// it could not read in whole or in part (an SQLite shard, a blockfile
// `data_N` or the index), and the entries it passed over as damaged or
// because their response record is of a version it does not know.

#include "WebCacheEntry.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct CacheSkips {
    // "sqldb1: file is not a database", "data_1: not a block file of this
    // cache": a file's name, then what was wrong. One line a file.
    std::vector<std::string> files;
    std::int64_t damagedEntries = 0;
    std::int64_t unknownVersionEntries = 0;
    // Entries whose Content-Encoding could not be undone for want of its
    // library, and why, once a library.
    std::int64_t undecodedEntries = 0;
    std::vector<std::string> missingDecoders;

    // Notes the file once, however many entries it cost.
    void AddFile(const std::string& name, const std::string& reason);
    // Counts an entry whose response record could not be read.
    void Count(ResponseRecordFault fault);
    // Counts an entry that could not be looked at: problem says which library is missing.
    void CountUndecoded(const std::string& problem);
    bool Empty() const
    {
        return files.empty() && damagedEntries == 0 && unknownVersionEntries == 0 && undecodedEntries == 0;
    }

private:
    std::set<std::string> named_;
};

// The warning's text: the files (the first five by name), then the entries
// passed over. Empty when nothing was skipped.
std::string CacheSkipsText(const CacheSkips& skips);
