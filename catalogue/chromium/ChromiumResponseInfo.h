#pragma once
// The response record Chromium keeps with each cached response (stream 0 of a
// Simple Cache entry, data stream 0 of a blockfile entry, the `head` column of
// the SQLite cache): a pickle holding flags, the request and response times
// and the status line and headers, each line ended by a NUL.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct ChromiumResponseInfo {
    int status = 0;               // the HTTP status code, never 0
    std::string contentType;      // trimmed; empty when absent
    std::string contentEncoding;  // trimmed, lower-case; empty when absent
    std::int64_t responseTimeMicros = 0;  // since 1970-01-01 UTC; 0 when unset
    bool truncated = false;               // the browser stored only part of the body
};

// Reads a response record: no value when a length in it does not fit, its
// version is not one Chromium has written (1 to 3), or its text does not
// start with an HTTP status line. Never reads outside pickle.
std::optional<ChromiumResponseInfo> ParseChromiumResponseInfo(std::span<const unsigned char> pickle);
