#pragma once
// The decoded text of a registry string or key path: UTF-16 code units in,
// as the file's escapes produce them, UTF-8 out. A surrogate pair combines,
// a lone surrogate becomes U+FFFD. Without an output string the text is only
// consumed. For a key path, backslashes are separators: leading, trailing
// and repeated ones are dropped. Output past `limit` bytes is cut at a
// character boundary.

#include <cstddef>
#include <string>

namespace platform {

class WineRegistryText {
public:
    explicit WineRegistryText(std::string* out, std::size_t limit = std::string::npos, bool keyPath = false)
        : out_(out), limit_(limit), keyPath_(keyPath)
    {
    }

    bool Keeps() const { return out_ != nullptr; }
    // False once output has been cut at the limit.
    bool Complete() const { return complete_; }

    void Unit(char16_t unit)
    {
        if (out_)
            Decode(unit);
    }
    // A code point of the raw text, as the UTF-16 units it stands for.
    void CodePoint(char32_t cp);
    // The text has ended: a high surrogate still waiting stands alone.
    void Finish();

private:
    void Decode(char16_t unit);
    void Emit(char32_t cp);
    void Put(char32_t cp);

    std::string* out_;
    std::size_t limit_;
    bool keyPath_;
    bool complete_ = true;
    char16_t high_ = 0;
    bool any_ = false;
    bool separator_ = false;
};

} // namespace platform
