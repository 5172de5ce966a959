#pragma once
// What a reader of a browser's cache knows of one cached response: enough to
// decide whether it is a picture, to list it, and to find its body again.

#include <cstdint>
#include <string>

struct WebCacheEntry {
    std::string address;          // the address the response came from, as stored
    int status = 0;               // the HTTP status code; 0 when there is no status line
    std::string contentType;      // the Content-Type value, trimmed; empty when none
    std::string contentEncoding;  // the Content-Encoding value, trimmed, lower-case; empty when none
    // The body as stored (still encoded): [bodyOffset, bodyOffset + bodyLength)
    // of the entry's file, always within the file's size when it was read.
    std::uint64_t bodyOffset = 0;
    std::uint64_t bodyLength = 0;
    // Last use (Firefox: last fetched; Chromium: last used, else the
    // response time), microseconds since 1970-01-01 UTC; 0 when unknown.
    std::int64_t lastUsedMicros = 0;
    bool truncated = false;  // the browser marked the body incomplete
};
