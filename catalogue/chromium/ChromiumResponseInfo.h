#pragma once
// The response record Chromium keeps with each cached response (stream 0 of a
// Simple Cache entry, data stream 0 of a blockfile entry, the `head` column of
// the SQLite cache): a pickle holding flags, the request and response times
// and the status line and headers, each line ended by a NUL.

#include "ResponseHead.h"
#include "WebCacheEntry.h"

#include <cstdint>
#include <optional>
#include <span>

struct ChromiumResponseInfo {
    ResponseHead head;                    // head.status is never 0
    std::int64_t responseTimeMicros = 0;  // since 1970-01-01 UTC; 0 when unset
    bool truncated = false;               // the browser stored only part of the body
};

// Reads a response record: no value, and *fault saying why, when a length in
// it does not fit, its version is not one Chromium has written (1 to 3), or
// its text does not start with an HTTP status line. Never reads outside pickle.
std::optional<ChromiumResponseInfo> ParseChromiumResponseInfo(std::span<const unsigned char> pickle,
                                                              ResponseRecordFault* fault = nullptr);

// How every Chromium format fills an entry from its response record: the
// status, types, lengths and truncation, and the response time as the last
// use when entry has none yet. When the record cannot be read (empty, damaged
// or of an unknown version), entry keeps status 0 and so is no picture: the
// status, a partial response or a truncated body cannot be told without it.
// Sets entry.recordFault to why it could not be read, and returns it; None
// when it was read, or when record is empty (a record still being written).
ResponseRecordFault TakeChromiumResponseRecord(std::span<const unsigned char> record, WebCacheEntry& entry);
