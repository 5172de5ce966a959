/*
 * Folds UTF-8 text to a case-insensitive form, ASCII by a direct A to Z shift and other characters
 * through Qt's case folding, and compares two strings by their folded forms.
 */
#include "CaseFold.h"

#include "Utf8.h"

#include <QChar>

namespace platform {

void AppendFolded(std::string_view utf8, std::string& out)
{
    out.reserve(out.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            // The common case: plain ASCII names.
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        // A byte that does not start a valid sequence is copied unchanged and folding resumes at
        // the next byte, so malformed text is still compared byte for byte.
        if (length == 0) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        AppendUtf8(QChar::toCaseFolded(cp), out);
        i += length;
    }
}

std::string FoldCase(std::string_view utf8)
{
    std::string folded;
    AppendFolded(utf8, folded);
    return folded;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal bytes skip both foldings.
    return a == b || FoldCase(a) == FoldCase(b);
}

} // namespace platform
