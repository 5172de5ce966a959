#include "WineRegistryParser.h"

#include "AsciiText.h"
#include "RegistryValueTypes.h"
#include "Utf8.h"
#include "WineRegistryStream.h"
#include "WineRegistryText.h"

namespace platform {
namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The stream's Peek gives an int (EOF past the end): no hex digit.
bool IsHexDigit(int c) { return c >= 0 && c <= 0x7F && platform::HexDigitValue(static_cast<char>(c)) >= 0; }
unsigned HexValue(int c) { return static_cast<unsigned>(platform::HexDigitValue(static_cast<char>(c))); }

// Reads line by line, each line left to right with a few bytes of look-ahead,
// and keeps nothing of a line once it is past: what outlives a line is what
// the handler takes.
class Parser {
public:
    Parser(WineRegistryStream& in, WineRegistryHandler& handler) : in_(in), handler_(handler) {}

    bool Run(std::string* error)
    {
        if (!in_.NextLine() || !in_.ConsumePrefix(Header) || !RestIsBlank())
            return Fail(error, "not a WINE REGISTRY Version 2 file");
        EndLine();
        while (in_.NextLine()) {
            SkipSpaces();
            const int c = in_.Peek();
            if (in_.AtLineEnd() || c == ';' || c == '#') {
                in_.SkipLine();  // blank, comment, or an option of the key (#time=, #class=, #link)
                continue;
            }
            bool ok = false;
            if (c == '[') {
                in_.Skip();
                ok = ParseKey();
            } else if (c == '"' || c == '@') {
                ok = ParseValue();
            } else {
                fault_ = "unrecognised line";
            }
            if (!ok)
                return Fail(error, fault_);
            EndLine();
        }
        return true;
    }

private:
    bool Fail(std::string* error, std::string_view what) const
    {
        if (error)
            *error = "line " + std::to_string(in_.LineNumber()) + ": " + std::string(what);
        return false;
    }

    bool Fault(const char* what)
    {
        fault_ = what;
        return false;
    }

    void SkipSpaces()
    {
        while (IsSpace(in_.Peek()))
            in_.Skip();
    }

    bool RestIsBlank()
    {
        SkipSpaces();
        return in_.AtLineEnd();
    }

    // After RestIsBlank: steps over the line's end.
    void EndLine()
    {
        if (in_.Peek() == '\r')
            in_.Skip();
        if (in_.Peek() == '\n')
            in_.Skip();
    }

    // 1 to 8 hex digits as a 32-bit number.
    bool ConsumeHexNumber(std::uint32_t& value)
    {
        int n = 0;
        value = 0;
        while (IsHexDigit(in_.Peek())) {
            if (n == 8)
                return false;
            value = (value << 4) | HexValue(in_.Peek());
            in_.Skip();
            ++n;
        }
        return n > 0;
    }

    // One raw character: UTF-8 where the bytes form it, otherwise one
    // Latin-1 character per byte, as Wine reads them.
    void ConsumeRaw(WineRegistryText& out)
    {
        const int c = in_.Peek();
        if (!out.Keeps() || c < 0x80) {
            // No byte of a multi-byte sequence is ASCII, so a text that is
            // only checked can go byte by byte.
            out.Unit(static_cast<char16_t>(c));
            in_.Skip();
            return;
        }
        const std::string_view window = in_.Window(4);
        char32_t cp = 0;
        std::size_t length = DecodeUtf8(window, 0, cp);
        if (length == 0) {
            cp = static_cast<unsigned char>(window.front());
            length = 1;
        }
        out.CodePoint(cp);
        for (std::size_t n = 0; n < length; ++n)
            in_.Skip();
    }

    // Reads an escaped string that starts just after its opening delimiter
    // and runs to the first unescaped `end`, which it consumes. Escapes are
    // taken left to right as Wine writes them: \a \b \e \f \n \r \t \v, octal
    // \ooo (1 to 3 digits), \x with 1 to 4 hex digits (one UTF-16 code unit),
    // and a backslash before any other character stands for that character
    // (so \\ and \"). False when the line ends first.
    bool ConsumeEscaped(char end, WineRegistryText& out)
    {
        for (;;) {
            const int c = in_.Peek();
            if (c == '\n' || c == WineRegistryStream::End || (c == '\r' && in_.AtLineEnd()))
                return false;
            if (c == end) {
                in_.Skip();
                out.Finish();
                return true;
            }
            if (c != '\\') {
                ConsumeRaw(out);
                continue;
            }
            in_.Skip();
            if (in_.AtLineEnd())
                return false;
            const int e = in_.Peek();
            char16_t simple = 0;
            switch (e) {
            case 'a': simple = u'\a'; break;
            case 'b': simple = u'\b'; break;
            case 'e': simple = 0x1B; break;
            case 'f': simple = u'\f'; break;
            case 'n': simple = u'\n'; break;
            case 'r': simple = u'\r'; break;
            case 't': simple = u'\t'; break;
            case 'v': simple = u'\v'; break;
            default: break;
            }
            if (simple) {
                in_.Skip();
                out.Unit(simple);
            } else if (e == 'x') {
                in_.Skip();
                if (!IsHexDigit(in_.Peek())) {
                    out.Unit(u'x');
                    continue;
                }
                unsigned value = 0;
                for (int n = 0; n < 4 && IsHexDigit(in_.Peek()); ++n, in_.Skip())
                    value = value * 16 + HexValue(in_.Peek());
                out.Unit(static_cast<char16_t>(value));
            } else if (IsOctalDigit(e)) {
                unsigned value = 0;
                for (int n = 0; n < 3 && IsOctalDigit(in_.Peek()); ++n, in_.Skip())
                    value = value * 8 + static_cast<unsigned>(in_.Peek() - '0');
                out.Unit(static_cast<char16_t>(value));
            } else {
                ConsumeRaw(out);
            }
        }
    }

    // [Path\\Of\\Key] followed by an optional modification time in seconds
    // (with an optional fraction).
    bool ParseKey()
    {
        path_.clear();
        WineRegistryText out(&path_, handler_.KeyPathLimit(), true);
        if (!ConsumeEscaped(']', out))
            return Fault("key without a closing ]");
        SkipSpaces();
        bool digits = false;
        for (; IsDigit(in_.Peek()); in_.Skip())
            digits = true;
        if (digits && in_.Peek() == '.') {
            in_.Skip();
            while (IsDigit(in_.Peek()))
                in_.Skip();
        }
        if (!RestIsBlank())
            return Fault("unexpected text after the key");
        inSection_ = true;
        wanted_ = handler_.Section(path_, out.Complete());
        return true;
    }

    bool ParseValue()
    {
        if (!inSection_)
            return Fault("value before the first key");
        WineRegistryValue value;
        std::string* const keep = wanted_ ? &value.name : nullptr;
        if (in_.Peek() == '@') {
            in_.Skip();
        } else {
            in_.Skip();
            WineRegistryText name(keep);
            if (!ConsumeEscaped('"', name))
                return Fault("value name without a closing quote");
        }
        SkipSpaces();
        if (!in_.ConsumePrefix("="))
            return Fault("value without =");
        SkipSpaces();
        if (!ParseData(value))
            return false;
        if (wanted_)
            handler_.Value(std::move(value));
        return true;
    }

    bool ParseData(WineRegistryValue& value)
    {
        std::string* const keep = wanted_ ? &value.data : nullptr;
        if (in_.Peek() == '"' || in_.Window(4) == "str(") {
            value.type = REG_SZ;
            if (in_.ConsumePrefix("str(")) {
                if (!ConsumeHexNumber(value.type) || !in_.ConsumePrefix("):"))
                    return Fault("malformed str(n): type");
            }
            if (!in_.ConsumePrefix("\""))
                return Fault("string value without an opening quote");
            // What the narrow query hands out: the text in UTF-8 and its NUL.
            WineRegistryText text(keep);
            if (!ConsumeEscaped('"', text))
                return Fault("string value without a closing quote");
            if (!RestIsBlank())
                return Fault("unexpected text after the string");
            if (keep)
                *keep += '\0';
            return true;
        }
        if (in_.ConsumePrefix("dword:")) {
            std::uint32_t number = 0;
            if (!ConsumeHexNumber(number) || !RestIsBlank())
                return Fault("malformed dword");
            value.type = REG_DWORD;
            if (keep) {
                for (int shift = 0; shift < 32; shift += 8)
                    *keep += static_cast<char>((number >> shift) & 0xFF);
            }
            return true;
        }
        if (in_.ConsumePrefix("hex")) {
            value.type = REG_BINARY;
            if (in_.ConsumePrefix("(")) {
                if (!ConsumeHexNumber(value.type) || !in_.ConsumePrefix(")"))
                    return Fault("malformed hex(n): type");
            }
            if (!in_.ConsumePrefix(":"))
                return Fault("malformed hex value");
            return ParseHexBytes(keep);
        }
        return Fault("unknown value type");
    }

    // Bytes of one or two hex digits, separated by commas or blanks; a line
    // ending in a backslash goes on on the next line.
    bool ParseHexBytes(std::string* bytes)
    {
        for (;;) {
            SkipSpaces();
            while (IsHexDigit(in_.Peek())) {
                unsigned byte = HexValue(in_.Peek());
                in_.Skip();
                if (IsHexDigit(in_.Peek())) {
                    byte = byte * 16 + HexValue(in_.Peek());
                    in_.Skip();
                }
                if (IsHexDigit(in_.Peek()))
                    return Fault("hex byte over two digits");
                if (bytes)
                    *bytes += static_cast<char>(byte);
                SkipSpaces();
                if (in_.ConsumePrefix(","))
                    SkipSpaces();
            }
            if (in_.AtLineEnd())
                return true;
            if (in_.Peek() != '\\')
                return Fault("malformed hex data");
            in_.Skip();
            if (!RestIsBlank())
                return Fault("malformed hex data");
            EndLine();
            if (!in_.NextLine())
                return Fault("hex data continued past the end of the file");
        }
    }

    WineRegistryStream& in_;
    WineRegistryHandler& handler_;
    std::string path_;  // reused from section to section
    std::string fault_;
    bool inSection_ = false;
    bool wanted_ = false;
};

} // namespace

bool StreamWineRegistry(WineRegistryInput& input, WineRegistryHandler& handler, std::string* error)
{
    WineRegistryStream stream(input);
    const bool ok = Parser(stream, handler).Run(error);
    if (stream.Failed()) {
        if (error)
            *error = "the file could not be read to its end";
        return false;
    }
    return ok;
}

bool StreamWineRegistry(std::string_view text, WineRegistryHandler& handler, std::string* error)
{
    WineRegistryStream stream(text);
    return Parser(stream, handler).Run(error);
}

} // namespace platform
