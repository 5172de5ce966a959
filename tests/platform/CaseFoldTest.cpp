// Case-insensitive keys: Unicode's simple case folding through the C
// library, as names from a Windows cache need it.

#include "CaseFold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::EqualsIgnoringCase;
using platform::FoldCase;

TEST(CaseFold, MatchesAsUnicodeSimpleFoldingDoes)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Picture[1].BIN", "picture[1].bin", true},
        {"GRÜẞE", "grüße", true},        // capital sharp s folds to ß
        {"STRASSE", "straße", false},    // but ß is not ss in simple folding
        {"ΣΟΦΟΣ", "σοφος", true},        // final sigma meets sigma
        {"\u212A", "k", true},           // Kelvin sign
        {"\u017F", "S", true},           // long s
        {"\u00B5", "\u039C", true},      // micro sign and capital mu
        {"\u01C5", "\u01C4", true},      // title-case digraph
        {"ÆØÅ", "æøå", true},
        {"\u13A0", "\uAB70", true},      // Cherokee capital and small letter
        {"\u0130", "i", false},          // dotted capital I: Turkic rules only
        {"\u0131", "I", false},          // dotless small i: likewise
        {"\u0130", "\u0131", false},
        {"日本", "日本", true},
        {"a\xff", "A\xff", true},        // bytes that are no UTF-8 stay as they are
        {"a\xff", "a\xfe", false},
        {"\xc3", "\xc3\xa4", false},     // a cut sequence is not a letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(CaseFold, KeysAreLowerCaseForLatinAndKeepTheirLength)
{
    EXPECT_EQ(FoldCase("ABC_xyz.BIN"), "abc_xyz.bin");
    EXPECT_EQ(FoldCase("ÄÖÜ"), "äöü");
    EXPECT_EQ(FoldCase(std::string("a\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(FoldCase(""), "");
}

} // namespace
