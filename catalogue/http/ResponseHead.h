#pragma once
// The status line and the headers of a cached HTTP response, as the browsers
// keep them: Firefox as text lines (CR LF or LF), Chromium with each line
// ended by a NUL.

#include <string>
#include <string_view>

struct ResponseHead {
    int status = 0;               // 0 when the first line is not an HTTP status line
    std::string contentType;      // trimmed; empty when absent
    std::string contentEncoding;  // trimmed and lower-case; empty when absent
};

// Lines end at CR LF, LF or NUL. The first line is the status line
// ("HTTP/1.1 200 OK"); header names are matched without regard to case and
// the first of each is kept. Never reads outside text.
ResponseHead ParseResponseHead(std::string_view text);
