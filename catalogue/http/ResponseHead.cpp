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

} // namespace

ResponseHead ParseResponseHead(std::string_view text)
{
    ResponseHead head;
    bool first = true;
    bool haveType = false;
    bool haveEncoding = false;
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
        }
    }
    return head;
}
