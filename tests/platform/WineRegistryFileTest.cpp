/*
 * Tests the registry text reader. ParseWineRegistry turns a whole text into sections, each with a
 * path and typed values, and FindWineRegistryKey scans a text for one key given in the form
 * KeyPathKey produces, merging every section of that key. The tests cover each value form, how
 * string escapes decode to UTF-8, rejection of malformed lines with an error message, survival of
 * truncated and random input, and lookup by folded path. Find and ParsedString pull single values
 * out of a parsed file for the checks.
 */
#include "Registry.h"
#include "WineRegistryFile.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

using namespace platform;
using namespace std::string_literals;

namespace {

// Compares paths and names byte for byte, with no case folding, and keeps the last match across
// all sections, so a repeated name resolves to its latest definition. Returns nullptr when nothing
// matches; the pointer points into file and is valid only while file lives.
const WineRegistryValue* Find(const WineRegistryFile& file, std::string_view key, std::string_view name)
{
    const WineRegistryValue* found = nullptr;
    for (const auto& section : file.keys) {
        if (section.path != key)
            continue;
        for (const auto& value : section.values) {
            if (value.name == name)
                found = &value;
        }
    }
    return found;
}

// One string value in an otherwise valid file.
std::optional<std::string> ParsedString(const std::string& literal)
{
    // The header, the key line and the value name are all valid, so a nullopt result can only come
    // from the literal itself.
    const auto file = ParseWineRegistry("WINE REGISTRY Version 2\n[K] 1\n\"v\"=\"" + literal + "\"\n");
    if (!file)
        return std::nullopt;
    const auto* value = Find(*file, "K", "v");
    // The data is the stored bytes, which for string values end with a NUL.
    return value ? std::optional(value->data) : std::nullopt;
}

// Holds comment lines (";;" and "#"), a timestamp with a fraction, a hex list continued over lines
// with spaces and a tab, spaces around "=", escaped quotes in a name, and a path with doubled and
// trailing separators.
const char* const Sample = R"(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 1700000000
#time=1da0f2b3c4d5e6f
"Cache"="C:\\users\\bob\\AppData\\Local\\Microsoft\\Windows\\INetCache"
"AppData"="C:\\users\\bob\\AppData\\Roaming"

[Software\\Wine\\Test] 1700000000.5
@="default"
"Count"=dword:0000002a
"Small"=dword:7
"Blob"=hex:00,01,ff,\
  10,  20,\
	7f
"Empty"=hex:
"Expand"=str(2):"%USERPROFILE%\\x"
"Multi"=str(7):"one\0two\0"
"ExpandHex"=hex(2):41,00,00,00
"Spaced" = "s"
"with \"quotes\" = and ]"="q"

[Software\\\\Odd\\\\Path\\] 1700000000
"a"="1"
)";

} // namespace

TEST(WineRegistryFile, ReadsEveryValueForm)
{
    std::string error;
    const auto file = ParseWineRegistry(Sample, &error);
    ASSERT_TRUE(file) << error;
    // The comment and "#" lines create no keys, so exactly the three bracketed sections count.
    ASSERT_EQ(file->keys.size(), 3u);
    EXPECT_EQ(file->keys[0].path, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

    const std::string shell = file->keys[0].path;
    // The converted string gets a terminating NUL, hence the s literal.
    EXPECT_EQ(Find(*file, shell, "Cache")->data, "C:\\users\\bob\\AppData\\Local\\Microsoft\\Windows\\INetCache\0"s);
    EXPECT_EQ(Find(*file, shell, "Cache")->type, REG_SZ);

    const std::string key = "Software\\Wine\\Test";
    struct Expect {
        const char* name;
        std::uint32_t type;
        std::string data;
    };
    // A dword becomes 4 little-endian bytes, so "dword:7" with one digit gives 07 00 00 00. "@" is
    // the value with an empty name. hex(2) keeps its raw bytes but takes the expand type. str(7)
    // adds a NUL after the written "one\0two\0", which gives three NULs in all.
    const Expect expected[] = {
        {"", REG_SZ, "default\0"s},
        {"Count", REG_DWORD, "\x2a\0\0\0"s},
        {"Small", REG_DWORD, "\x07\0\0\0"s},
        {"Blob", REG_BINARY, "\x00\x01\xff\x10\x20\x7f"s},
        {"Empty", REG_BINARY, ""},
        {"Expand", REG_EXPAND_SZ, "%USERPROFILE%\\x\0"s},
        {"Multi", REG_MULTI_SZ, "one\0two\0\0"s},
        {"ExpandHex", REG_EXPAND_SZ, "A\0\0\0"s},
        {"Spaced", REG_SZ, "s\0"s},
        {"with \"quotes\" = and ]", REG_SZ, "q\0"s},
    };
    for (const auto& e : expected) {
        // ASSERT stops at a missing value before value is dereferenced below.
        const auto* value = Find(*file, key, e.name);
        ASSERT_TRUE(value) << e.name;
        EXPECT_EQ(value->type, e.type) << e.name;
        EXPECT_EQ(value->data, e.data) << e.name;
    }
    // Doubled and trailing separators collapse.
    EXPECT_EQ(file->keys[2].path, "Software\\Odd\\Path");
}

TEST(WineRegistryFile, DecodesEscapesLeftToRight)
{
    struct Case {
        const char* literal;
        std::string utf8;
    };
    // Each literal is the raw text between the quotes. For example "\1010" reads the octal 101
    // ("A") and then a plain '0', and "\x41424" reads the UTF-16 unit 0x4142 and then a plain '4'.
    const Case cases[] = {
        {R"(a\\b)", "a\\b"},
        {R"(\"q\")", "\"q\""},
        {R"(\n\t\r)", "\n\t\r"},
        {R"(a\0b)", "a\0b"s},
        {R"(\101\1010)", "AA0"},     // octal takes at most three digits
        {R"(\7x)", "\x07x"},
        {R"(\x41)", "A"},
        {R"(\x4g)", "\x04g"},        // one hex digit
        {R"(\x00e9)", "\xc3\xa9"},   // four digits: one UTF-16 unit
        {R"(\x20ac!)", "\xe2\x82\xac!"},
        {R"(\x41424)", "\xe4\x85\x82" "4"},  // at most four digits
        {R"(\xg)", "xg"},            // no digit: a plain x
        {R"(\xd83d\xde00)", "\xf0\x9f\x98\x80"},  // a surrogate pair combines
        {R"(\xd800z)", "\xef\xbf\xbdz"},          // a lone surrogate is replaced
        {R"(\xdc00\xd800)", "\xef\xbf\xbd\xef\xbf\xbd"},
        {R"(\q\])", "q]"},           // other escaped characters stand for themselves
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // raw UTF-8 passes
        {"caf\xe9", "caf\xc3\xa9"},      // a stray byte is read as Latin-1
        {R"(\\\\server\\share\\)", "\\\\server\\share\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto data = ParsedString(c.literal);
        ASSERT_TRUE(data) << c.literal;
        // String values keep their terminator, so the expected text gets a NUL appended.
        EXPECT_EQ(*data, c.utf8 + '\0') << c.literal;
    }
}

TEST(WineRegistryFile, RejectsMalformedFiles)
{
    // Every case except the first three starts with a valid header, so each one fails on its own
    // fault.
    const std::string header = "WINE REGISTRY Version 2\n";
    const std::string key = "[K] 1\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"missing header", key + "\"a\"=\"1\"\n"},
        {"older version", "WINE REGISTRY Version 1\n" + key},
        {"value before any key", header + "\"a\"=\"1\"\n" + key},
        {"key without ]", header + "[K\\\\L 1\n"},
        {"text after key", header + "[K] 1 x\n"},
        {"name without quote", header + key + "\"a=\"1\n"},
        {"no =", header + key + "\"a\" \"1\"\n"},
        {"unterminated string", header + key + "\"a\"=\"1\n"},
        {"backslash at end of line", header + key + "\"a\"=\"1\\\n\"\n"},
        {"text after string", header + key + "\"a\"=\"1\" x\n"},
        {"dword without digits", header + key + "\"a\"=dword:\n"},
        {"dword over 8 digits", header + key + "\"a\"=dword:123456789\n"},
        {"dword with junk", header + key + "\"a\"=dword:12z\n"},
        {"hex byte of 3 digits", header + key + "\"a\"=hex:123\n"},
        {"hex junk", header + key + "\"a\"=hex:12,zz\n"},
        {"hex continued past end", header + key + "\"a\"=hex:12,\\\n"},
        {"bad hex(n)", header + key + "\"a\"=hex(x):12\n"},
        {"bad str(n)", header + key + "\"a\"=str(2)\"x\"\n"},
        {"unknown type", header + key + "\"a\"=qword:1\n"},
        {"unrecognised line", header + key + "a=1\n"},
    };
    // Each rejection must also fill in the error text.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWineRegistry(c.text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The bare header is a valid empty registry, CR LF line ends are fine.
    EXPECT_TRUE(ParseWineRegistry(header));
    // A CR before each LF is dropped, so this parses like the LF version.
    EXPECT_TRUE(ParseWineRegistry("WINE REGISTRY Version 2\r\n[K] 1\r\n\"a\"=\"1\"\r\n"));
}

TEST(WineRegistryFile, SurvivesTruncationAndGarbage)
{
    // Every prefix of a valid file either parses or is rejected.
    const std::string sample = Sample;
    // Runs every prefix from the empty string to the whole text. The results are discarded: only a
    // crash or a hang would fail here.
    for (std::size_t n = 0; n <= sample.size(); ++n)
        (void)ParseWineRegistry(std::string_view(sample).substr(0, n));

    // Random damage to a valid file, and random bytes after a valid header.
    std::mt19937 random(12345);
    // The fixed seed makes the damage reproducible. Each round overwrites 1 to 8 random positions
    // with random bytes.
    for (int round = 0; round < 3000; ++round) {
        std::string text = sample;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e)
            text[random() % text.size()] = static_cast<char>(random() % 256);
        (void)ParseWineRegistry(text);
    }
    // The s literal keeps the embedded NUL in the alphabet. The characters are mostly the format's
    // own syntax, so random runs reach many parse branches.
    const std::string alphabet = "[]\\\"x@=:,;#\n\r\0abf09 "s;
    std::string garbage = "WINE REGISTRY Version 2\n";
    // 4 << 20 is 4194304 bytes, enough to expose a parser whose cost grows faster than the input.
    for (int i = 0; i < 4 << 20; ++i)
        garbage += alphabet[random() % alphabet.size()];
    (void)ParseWineRegistry(garbage);
    // Reaching this point is the pass condition.
    SUCCEED();
}

TEST(WineRegistryFile, FindsOneKeyAmongAllSections)
{
    const std::string longName(5000, 'n');
    // "Software\\A" appears twice, written in different letter case and with extra separators, and
    // defines "x", "X" and then "x" again. The Kelvin sign folds to a one-byte k. The two long
    // paths differ only after 5000 bytes.
    const std::string text = "WINE REGISTRY Version 2\n"
                             "[] 1\n@=\"root\"\n"
                             "[Software\\\\A] 1\n\"x\"=\"1\"\n\"X\"=\"2\"\n\"y\"=dword:3\n"
                             "[Software\\\\Ab\\\\C] 1\n\"z\"=\"c\"\n"
                             "[software\\\\\\\\a\\\\] 2\n\"x\"=\"4\"\n"
                             "[\xe2\x84\xaa" "elvin\\\\Deep\\\\Er] 1\n"                      // Kelvin sign, 3 bytes
                             "[Long\\\\" + longName + "] 1\n\"v\"=\"deep\"\n"
                             "[Longer" + longName + "] 1\n";
    struct Values {
        std::string name, data;
    };
    const struct {
        std::string key;
        bool exists;
        std::vector<Values> values;
    } cases[] = {
        // Sections of one key merge; the later definition of a name counts,
        // whatever its letter case.
        {"software\\a", true, {{"x", "4\0"s}, {"y", "\3\0\0\0"s}}},
        {"SOFTWARE", true, {}},           // only a parent of written keys
        {"Software\\Ab", true, {}},
        {"Software\\A\\B", false, {}},
        {"Soft", false, {}},              // a prefix of a name is not a parent
        {"kelvin\\DEEP", true, {}},       // folding changes the byte count
        {"", true, {{"", "root\0"s}}},
        {"long", true, {}},               // parent of a path far longer than its own
        {"Long\\" + longName, true, {{"v", "deep\0"s}}},
        {"Long\\" + longName + "n", false, {}},
        {"Long\\" + longName.substr(1), false, {}},
    };
    for (const auto& c : cases) {
        // KeyPathKey does the folding and the collapsing of separators. The lookup then compares
        // against that form.
        const std::string pathKey = KeyPathKey(c.key);
        std::string error;
        // Scans the whole text and returns nothing on a parse error, as the last two checks show.
        const auto key = FindWineRegistryKey(text, pathKey, &error);
        ASSERT_TRUE(key) << error;
        // The path is cut to 40 bytes so that messages stay short for the 5000-byte names.
        EXPECT_EQ(key->exists, c.exists) << c.key.substr(0, 40);
        EXPECT_EQ(key->values.size(), c.values.size()) << c.key.substr(0, 40);
        for (const auto& v : c.values) {
            // Values are keyed by ValueNameKey, while name keeps the spelling that was written
            // last.
            const auto it = key->values.find(ValueNameKey(v.name));
            ASSERT_NE(it, key->values.end()) << v.name;
            EXPECT_EQ(it->second.name, v.name);
            EXPECT_EQ(it->second.data, v.data) << v.name;
        }
    }
    // A broken line anywhere refuses the file, also after the key looked for.
    EXPECT_FALSE(FindWineRegistryKey(text + "[Software\\\\A]\n\"x\"=\"5\n", KeyPathKey("Software\\A")));
    EXPECT_FALSE(FindWineRegistryKey(text + "junk\n", KeyPathKey("Software\\A")));
}
