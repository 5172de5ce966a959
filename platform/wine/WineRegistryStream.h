#pragma once
// The bytes of a registry file as the parser reads them: one at a time with
// a few bytes of look-ahead, from text in memory or from an input through a
// fixed buffer, and with the file's line structure (LF or CR LF ends a line).

#include "WineRegistryParser.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

class WineRegistryStream {
public:
    static constexpr int End = -1;

    explicit WineRegistryStream(std::string_view text);
    explicit WineRegistryStream(WineRegistryInput& input);

    // The next byte (0 to 255), or End.
    int Peek()
    {
        if (cur_ == end_ && !Fill(1))
            return End;
        return static_cast<unsigned char>(*cur_);
    }
    // The byte `ahead` places after the next one, or End.
    int PeekAt(std::size_t ahead)
    {
        if (!Fill(ahead + 1))
            return End;
        return static_cast<unsigned char>(cur_[ahead]);
    }
    // Steps over the next byte, which Peek has shown to exist.
    void Skip() { ++cur_; }
    // Up to `n` next bytes (fewer only at the end), not consumed.
    std::string_view Window(std::size_t n);
    // Consumes `prefix` when the next bytes are exactly it.
    bool ConsumePrefix(std::string_view prefix);

    // True at the end of the current line: an LF, a CR before an LF or the
    // end, or the end itself. A CR elsewhere is an ordinary byte.
    bool AtLineEnd()
    {
        const int c = Peek();
        return c == End || c == '\n' || (c == '\r' && (PeekAt(1) == '\n' || PeekAt(1) == End));
    }
    // Starts the next line: false at the end of the input. Counts the lines.
    bool NextLine();
    // Consumes the rest of the current line and its end.
    void SkipLine();
    // 1-based number of the current line; 0 before the first.
    std::size_t LineNumber() const { return line_; }
    // Whether the input failed to read (then it looks as if it had ended).
    bool Failed() const { return failed_; }

private:
    // Makes at least `need` bytes available; false when the input ends first.
    bool Fill(std::size_t need);

    WineRegistryInput* input_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // BufferSize bytes, for an input
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    bool ended_ = false;
    bool failed_ = false;
    std::size_t line_ = 0;
};

} // namespace platform
