#include "CaseFold.h"

#include "AsciiText.h"
#include "Utf8.h"

#include <locale.h>
#include <wctype.h>

namespace platform {
namespace {

// The C library's Unicode character classes, whatever locale the process
// runs in. Made once and kept for the life of the process (a locale object
// is never changed after it is made, so sharing it is safe); null when the
// system has no UTF-8 locale, and then only ASCII letters fold.
locale_t UnicodeLocale()
{
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
                return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

bool IsCherokee(char32_t cp) { return (cp >= 0x13A0 && cp <= 0x13FF) || (cp >= 0xAB70 && cp <= 0xABBF); }

// Unicode simple case folding through the C library: upper case first, then
// lower, so that the letters with more than one lower-case form (final sigma,
// the long s, the micro sign, the Kelvin sign, title-case digraphs) meet in
// one key. Two exceptions of Unicode's own: Cherokee folds to its capitals
// (its small letters came later), and the dotted capital I and the dotless
// small i fold only under Turkic rules, which the default folding leaves out,
// so they stay as they are rather than meeting the ASCII i.
char32_t FoldCodePoint(char32_t cp, locale_t locale)
{
    if (cp == U'\u0130' || cp == U'\u0131' || locale == nullptr)
        return cp;
    const wint_t upper = ::towupper_l(static_cast<wint_t>(cp), locale);
    if (IsCherokee(cp))
        return static_cast<char32_t>(upper);
    return static_cast<char32_t>(::towlower_l(upper, locale));
}

} // namespace

void AppendFolded(std::string_view utf8, std::string& out)
{
    out.reserve(out.size() + utf8.size());
    locale_t locale = nullptr;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            // The common case: plain ASCII names.
            out += AsciiLower(static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        if (length == 0) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (locale == nullptr)
            locale = UnicodeLocale();
        AppendUtf8(FoldCodePoint(cp, locale), out);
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
    return a == b || FoldCase(a) == FoldCase(b);
}

} // namespace platform
