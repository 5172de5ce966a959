#include "WineRegistryFile.h"

#include "Registry.h"
#include "UniqueFd.h"
#include "Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

void SkipSpaces(std::string_view& s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
}

bool IsBlank(std::string_view s)
{
    SkipSpaces(s);
    return s.empty();
}

bool ConsumePrefix(std::string_view& s, std::string_view prefix)
{
    if (!s.starts_with(prefix))
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// 1 to 8 hex digits as a 32-bit number.
bool ConsumeHexNumber(std::string_view& s, std::uint32_t& value)
{
    std::size_t n = 0;
    value = 0;
    while (n < s.size() && IsHexDigit(s[n])) {
        if (n == 8)
            return false;
        value = (value << 4) | HexValue(s[n]);
        ++n;
    }
    s.remove_prefix(n);
    return n > 0;
}

// The text, one line at a time, without its line end (LF or CR LF).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line)
    {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(pos_, stop - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = stop + 1;
        ++number_;
        return true;
    }
    std::size_t Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Raw bytes of the file: UTF-8 where they form it, otherwise one Latin-1
// character per byte, as Wine reads them.
void AppendRaw(std::string_view s, std::size_t& i, std::u16string& out)
{
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(s, i, cp);
    if (length == 0) {
        out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
        ++i;
        return;
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
    i += length;
}

// Reads an escaped string that starts just after its opening delimiter and
// runs to the first unescaped `end`; `in` is left just after that. Escapes
// are taken left to right as Wine writes them: \a \b \e \f \n \r \t \v,
// octal \ooo (1 to 3 digits), \x with 1 to 4 hex digits (one UTF-16 code
// unit), and a backslash before any other character stands for that
// character (so \\ and \"). False when the line ends first.
bool ConsumeEscaped(std::string_view& in, char end, std::u16string& out)
{
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == end) {
            in.remove_prefix(i + 1);
            return true;
        }
        if (c != '\\') {
            AppendRaw(in, i, out);
            continue;
        }
        if (++i == in.size())
            return false;
        const char e = in[i];
        switch (e) {
        case 'a': out += u'\a'; ++i; continue;
        case 'b': out += u'\b'; ++i; continue;
        case 'e': out += char16_t{0x1B}; ++i; continue;
        case 'f': out += u'\f'; ++i; continue;
        case 'n': out += u'\n'; ++i; continue;
        case 'r': out += u'\r'; ++i; continue;
        case 't': out += u'\t'; ++i; continue;
        case 'v': out += u'\v'; ++i; continue;
        case 'x': {
            ++i;
            if (i == in.size() || !IsHexDigit(in[i])) {
                out += u'x';
                continue;
            }
            unsigned value = 0;
            for (int n = 0; n < 4 && i < in.size() && IsHexDigit(in[i]); ++n, ++i)
                value = value * 16 + HexValue(in[i]);
            out += static_cast<char16_t>(value);
            continue;
        }
        default:
            break;
        }
        if (IsOctalDigit(e)) {
            unsigned value = 0;
            for (int n = 0; n < 3 && i < in.size() && IsOctalDigit(in[i]); ++n, ++i)
                value = value * 8 + static_cast<unsigned>(in[i] - '0');
            out += static_cast<char16_t>(value);
            continue;
        }
        AppendRaw(in, i, out);
    }
    return false;
}

// UTF-16 to UTF-8; surrogate pairs combine, a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(cp, out);
    }
    return out;
}


class Parser {
public:
    explicit Parser(std::string_view text) : lines_(text) {}

    std::optional<WineRegistryFile> Run(std::string* error)
    {
        std::string_view line;
        if (!lines_.Next(line) || !line.starts_with(Header) || !IsBlank(line.substr(Header.size())))
            return Fail(error, "not a WINE REGISTRY Version 2 file");
        while (lines_.Next(line)) {
            SkipSpaces(line);
            if (line.empty() || line.front() == ';' || line.front() == '#')
                continue;  // blank, comment, or an option of the key (#time=, #class=, #link)
            bool ok = false;
            if (line.front() == '[')
                ok = ParseKey(line.substr(1));
            else if (line.front() == '"' || line.front() == '@')
                ok = ParseValue(line);
            else
                fault_ = "unrecognised line";
            if (!ok)
                return Fail(error, fault_);
        }
        return std::move(file_);
    }

private:
    std::optional<WineRegistryFile> Fail(std::string* error, std::string_view what) const
    {
        if (error)
            *error = "line " + std::to_string(lines_.Number()) + ": " + std::string(what);
        return std::nullopt;
    }

    bool Fault(const char* what)
    {
        fault_ = what;
        return false;
    }

    // [Path\\Of\\Key] followed by an optional modification time in seconds
    // (with an optional fraction).
    bool ParseKey(std::string_view rest)
    {
        std::u16string path;
        if (!ConsumeEscaped(rest, ']', path))
            return Fault("key without a closing ]");
        SkipSpaces(rest);
        std::size_t n = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        if (n > 0 && n < rest.size() && rest[n] == '.') {
            ++n;
            while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
                ++n;
        }
        if (!IsBlank(rest.substr(n)))
            return Fault("unexpected text after the key");
        file_.keys.push_back({NormaliseKeyPath(ToUtf8(path)), {}});
        return true;
    }

    bool ParseValue(std::string_view rest)
    {
        if (file_.keys.empty())
            return Fault("value before the first key");
        WineRegistryValue value;
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else {
            rest.remove_prefix(1);
            std::u16string name;
            if (!ConsumeEscaped(rest, '"', name))
                return Fault("value name without a closing quote");
            value.name = ToUtf8(name);
        }
        SkipSpaces(rest);
        if (!ConsumePrefix(rest, "="))
            return Fault("value without =");
        SkipSpaces(rest);
        if (!ParseData(rest, value))
            return false;
        Store(std::move(value));
        return true;
    }

    bool ParseData(std::string_view rest, WineRegistryValue& value)
    {
        if (rest.starts_with('"') || rest.starts_with("str(")) {
            value.type = REG_SZ;
            if (ConsumePrefix(rest, "str(")) {
                if (!ConsumeHexNumber(rest, value.type) || !ConsumePrefix(rest, "):"))
                    return Fault("malformed str(n): type");
            }
            if (!ConsumePrefix(rest, "\""))
                return Fault("string value without an opening quote");
            std::u16string text;
            if (!ConsumeEscaped(rest, '"', text))
                return Fault("string value without a closing quote");
            if (!IsBlank(rest))
                return Fault("unexpected text after the string");
            // What the narrow query hands out: the text in UTF-8 and its NUL.
            value.data = ToUtf8(text);
            value.data += '\0';
            return true;
        }
        if (ConsumePrefix(rest, "dword:")) {
            std::uint32_t number = 0;
            if (!ConsumeHexNumber(rest, number) || !IsBlank(rest))
                return Fault("malformed dword");
            value.type = REG_DWORD;
            for (int shift = 0; shift < 32; shift += 8)
                value.data += static_cast<char>((number >> shift) & 0xFF);
            return true;
        }
        if (ConsumePrefix(rest, "hex")) {
            value.type = REG_BINARY;
            if (ConsumePrefix(rest, "(")) {
                if (!ConsumeHexNumber(rest, value.type) || !ConsumePrefix(rest, ")"))
                    return Fault("malformed hex(n): type");
            }
            if (!ConsumePrefix(rest, ":"))
                return Fault("malformed hex value");
            return ParseHexBytes(rest, value.data);
        }
        return Fault("unknown value type");
    }

    // Bytes of one or two hex digits, separated by commas or blanks; a line
    // ending in a backslash goes on on the next line.
    bool ParseHexBytes(std::string_view rest, std::string& bytes)
    {
        for (;;) {
            SkipSpaces(rest);
            while (!rest.empty() && IsHexDigit(rest.front())) {
                unsigned byte = HexValue(rest.front());
                rest.remove_prefix(1);
                if (!rest.empty() && IsHexDigit(rest.front())) {
                    byte = byte * 16 + HexValue(rest.front());
                    rest.remove_prefix(1);
                }
                if (!rest.empty() && IsHexDigit(rest.front()))
                    return Fault("hex byte over two digits");
                bytes += static_cast<char>(byte);
                SkipSpaces(rest);
                if (ConsumePrefix(rest, ","))
                    SkipSpaces(rest);
            }
            if (rest.empty())
                return true;
            if (rest.front() != '\\' || !IsBlank(rest.substr(1)))
                return Fault("malformed hex data");
            if (!lines_.Next(rest))
                return Fault("hex data continued past the end of the file");
        }
    }

    // A name may occur again in a section; readers take the last one, as
    // loading the file into Wine would leave it. Kept as a plain append so
    // that a hostile file with many values costs linear time.
    void Store(WineRegistryValue value) { file_.keys.back().values.push_back(std::move(value)); }

    LineReader lines_;
    WineRegistryFile file_;
    std::string fault_;
};

} // namespace

std::optional<WineRegistryFile> ParseWineRegistry(std::string_view text, std::string* error)
{
    return Parser(text).Run(error);
}

std::optional<WineRegistryFile> ReadWineRegistryFile(const std::string& fileName, int* systemError, std::string* error)
{
    if (systemError)
        *systemError = 0;
    const auto fail = [&](int err) -> std::optional<WineRegistryFile> {
        if (systemError)
            *systemError = err;
        if (error)
            *error = fileName + ": " + std::strerror(err);
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > MaxRegistryFileSize)
        return fail(EFBIG);

    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        // The file may have grown since fstat.
        if (text.size() + static_cast<std::size_t>(n) > MaxRegistryFileSize)
            return fail(EFBIG);
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return ParseWineRegistry(text, error);
}

std::string NormaliseKeyPath(std::string_view path)
{
    std::string normal;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t stop = path.find('\\', start);
        if (stop == std::string_view::npos)
            stop = path.size();
        if (stop > start) {
            if (!normal.empty())
                normal += '\\';
            normal.append(path.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return normal;
}

} // namespace platform
