#include "ResponseHead.h"

#include "AsciiText.h"

namespace {

// Header names and codings are ASCII: compared and lowered without the
// locale, whose lookup costs more than the comparison and whose rules are
// not HTTP's.
using platform::AsciiLower;
using platform::EqualsIgnoringAsciiCase;

// A line's own CR stays at its end when lines are split at LF alone.
std::string_view Trim(std::string_view text) { return platform::TrimAscii(text, " \t\r"); }

// "HTTP/1.1 200 OK" -> 200; 0 when it is not a status line.
int StatusOf(std::string_view line)
{
    line = Trim(line);
    if (line.substr(0, 5) != "HTTP/")
        return 0;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ')
        return 0;
    return code;
}

// "bytes 0-99/307651" or "bytes 0-99/*"; no value for anything else,
// "bytes */307651" (a range not satisfied) included.
std::optional<ContentRange> ContentRangeOf(std::string_view value)
{
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || !EqualsIgnoringAsciiCase(value.substr(0, unit.size()), unit))
        return std::nullopt;
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    const auto first = platform::ParseDecimalDigits(value.substr(0, dash));
    const auto last = platform::ParseDecimalDigits(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    if (const std::string_view length = value.substr(slash + 1); length != "*") {
        range.completeLength = platform::ParseDecimalDigits(length);
        if (!range.completeLength)
            return std::nullopt;
    }
    return range;
}

} // namespace

void TakeResponseHead(ResponseHead&& head, WebCacheEntry& entry)
{
    entry.status = head.status;
    entry.contentType = std::move(head.contentType);
    entry.contentEncoding = std::move(head.contentEncoding);
    entry.contentLength = head.contentLength;
    entry.contentRange = head.contentRange;
}

ResponseHead ParseResponseHead(std::string_view text)
{
    ResponseHead head;
    bool first = true;
    bool haveType = false;
    bool haveEncoding = false;
    bool haveLength = false;
    bool haveRange = false;
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && text[end] != '\n' && text[end] != '\0')
            ++end;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end < text.size() ? end + 1 : end);
        if (first) {
            first = false;
            head.status = StatusOf(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (!haveType && EqualsIgnoringAsciiCase(name, "Content-Type")) {
            head.contentType.assign(value);
            haveType = true;
        } else if (!haveEncoding && EqualsIgnoringAsciiCase(name, "Content-Encoding")) {
            head.contentEncoding.assign(value);
            for (char& c : head.contentEncoding)
                c = AsciiLower(c);
            haveEncoding = true;
        } else if (!haveLength && EqualsIgnoringAsciiCase(name, "Content-Length")) {
            head.contentLength = platform::ParseDecimalDigits(value);
            haveLength = true;
        } else if (!haveRange && EqualsIgnoringAsciiCase(name, "Content-Range")) {
            head.contentRange = ContentRangeOf(value);
            haveRange = true;
        }
    }
    return head;
}
