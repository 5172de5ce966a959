/*
 * Decodes UTF-16 units into UTF-8 in three stages: Decode pairs surrogates, Emit applies the
 * key-path separator rules, and Put appends within the byte limit.
 */
#include "WineRegistryText.h"

#include "Utf8.h"

namespace platform {

void WineRegistryText::Decode(char16_t unit)
{
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_) {
        const char16_t first = high_;
        high_ = 0;
        if (low) {
            // For example 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            Emit(0x10000 + ((char32_t{first} - 0xD800) << 10) + (unit - 0xDC00u));
            return;
        }
        Emit(0xFFFD);
    }
    if (high)
        high_ = unit;
    else
        Emit(low ? char32_t{0xFFFD} : char32_t{unit});
}

void WineRegistryText::CodePoint(char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        Unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
        Unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        Unit(static_cast<char16_t>(cp));
    }
}

void WineRegistryText::Finish()
{
    if (high_) {
        high_ = 0;
        Emit(0xFFFD);
    }
}

void WineRegistryText::Emit(char32_t cp)
{
    if (keyPath_) {
        if (cp == '\\') {
            // A separator is only noted, and only after some text, then written before the next
            // character, so leading, trailing and repeated backslashes vanish.
            separator_ = any_;
            return;
        }
        any_ = true;
        if (separator_) {
            separator_ = false;
            Put('\\');
        }
    }
    Put(cp);
}

void WineRegistryText::Put(char32_t cp)
{
    if (!complete_)
        return;
    const std::size_t before = out_->size();
    AppendUtf8(cp, *out_);
    if (out_->size() > limit_) {
        // The whole character is dropped, and nothing more is written after it.
        out_->resize(before);
        complete_ = false;
    }
}

} // namespace platform
