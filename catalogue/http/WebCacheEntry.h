#pragma once
// What a reader of a browser's cache knows of one cached response: enough to
// decide whether it is a picture, to list it, and to find its body again.

#include <cstdint>
#include <optional>
#include <string>

// Why a response record (Chromium's pickled status line and headers) could
// not be read.
enum class ResponseRecordFault : std::uint8_t {
    None,            // read, or there is none to read
    Damaged,         // a length in it does not fit, or its text is no HTTP status line
    UnknownVersion,  // a version Chromium has not written (only 1 to 3 are known): its layout is unknown
};

// A Content-Range of bytes ("bytes 0-99/307651"): the first and last byte
// the body holds, and the whole resource's length when the server gave it.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> completeLength;  // none for "*"
};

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
    // As the response head gives them (well-formed ones only): the body's
    // length as sent, still encoded, and what part of the resource a partial
    // response (206) holds.
    std::optional<std::uint64_t> contentLength;
    std::optional<ContentRange> contentRange;
    // Why the entry's response record could not be read; the entry then has
    // status 0 and is no picture.
    ResponseRecordFault recordFault = ResponseRecordFault::None;
};
