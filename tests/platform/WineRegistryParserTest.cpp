/*
 * Tests StreamWineRegistry, which reads registry text either whole or through a WineRegistryInput.
 * It reports each section to WineRegistryHandler::Section and each value to Value, and cuts
 * reported paths to KeyPathLimit. Recorder writes the callbacks into a log, and ChunkedInput hands
 * out a few bytes per read and can fail on demand. The tests check that chunk size changes neither
 * the log nor error texts, that a declined section is skipped but still checked, that long paths
 * are cut at whole characters, and that a failed read fails the parse.
 */
#include "Registry.h"
#include "WineRegistryParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace platform;
using namespace std::string_literals;

namespace {

// Hands out the text a few bytes at a time, and fails after `failAfter`
// bytes when asked to.
class ChunkedInput final : public WineRegistryInput {
public:
    ChunkedInput(std::string_view text, std::size_t chunk, std::size_t failAfter = std::string::npos)
        : text_(text), chunk_(chunk), failAfter_(failAfter)
    {
    }
    // Returns -1 once pos_ reaches failAfter_, otherwise the smallest of chunk, capacity, bytes
    // left and bytes before the failure, and 0 at the end of the text. With 10 bytes, chunk 4 and
    // failAfter 6, the reads give 4, 2, then -1.
    std::ptrdiff_t Read(char* buffer, std::size_t capacity) override
    {
        if (pos_ >= failAfter_)
            return -1;
        const std::size_t n = std::min({chunk_, capacity, text_.size() - pos_, failAfter_ - pos_});
        text_.copy(buffer, n, pos_);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view text_;
    std::size_t chunk_;
    std::size_t failAfter_;
    std::size_t pos_ = 0;
};

// Writes down what the parser reports, one line per section or value.
class Recorder final : public WineRegistryHandler {
public:
    explicit Recorder(std::size_t limit = std::string::npos,
                      std::function<bool(std::string_view)> wants = [](std::string_view) { return true; })
        : limit_(limit), wants_(std::move(wants))
    {
    }
    // A path cut short by KeyPathLimit ends in "..." instead of "]". The return value decides
    // whether the section's values are reported.
    bool Section(std::string_view path, bool complete) override
    {
        log += "[" + std::string(path) + (complete ? "]\n" : "...\n");
        return wants_(path);
    }
    void Value(WineRegistryValue&& value) override
    {
        char type[16];
        std::snprintf(type, sizeof type, "%u", value.type);
        // The data goes in raw, NULs included, so the expected logs are built with s literals.
        log += "  " + value.name + " " + type + " " + value.data + "\n";
    }
    std::size_t KeyPathLimit() const override { return limit_; }

    std::string log;

private:
    std::size_t limit_;
    std::function<bool(std::string_view)> wants_;
};

struct Outcome {
    bool ok;
    std::string error;
    std::string log;
};

// The whole-text call is the reference that the chunked results are compared against.
Outcome ParseWhole(std::string_view text)
{
    Recorder recorder;
    Outcome o;
    o.ok = StreamWineRegistry(text, recorder, &o.error);
    o.log = recorder.log;
    return o;
}

Outcome ParseChunked(std::string_view text, std::size_t chunk)
{
    Recorder recorder;
    ChunkedInput input(text, chunk);
    Outcome o;
    o.ok = StreamWineRegistry(input, recorder, &o.error);
    o.log = recorder.log;
    return o;
}

// Every construct of the format, line ends of both kinds, and bytes that sit
// on either side of a buffer boundary for some chunk size.
const std::string Mixed = "WINE REGISTRY Version 2\r\n"
                          ";; comment\n"
                          "\n"
                          "[Software\\\\A\\\\\\\\B\\\\] 1700000000.25\r\n"
                          "#time=1d9\n"
                          "@=\"default\"\r\n"
                          "\"caf\xc3\xa9 \\\"q\\\"\"=\"x\\x20ac\\101\\n\\q\xe9\xf0\x9f\x98\x80\"\n"
                          "\"dw\" = dword:0000002a\r\n"
                          "\"bin\"=hex(7):61,00,\\\r\n"
                          "  62,00 , 00,00\n"
                          "\"s\"=str(2):\"%P%\\\\x\\r\"\n"
                          "\t[K2]\n"
                          "\"cr\"=\"a\rb\"\r";

} // namespace

TEST(WineRegistryParser, ChunksOfAnySizeParseAsTheWholeText)
{
    const Outcome whole = ParseWhole(Mixed);
    ASSERT_TRUE(whole.ok) << whole.error;
    // Types print as numbers: 1 for quoted strings, 4 for dword, and n for hex(n) or str(n). The
    // empty default name leaves three spaces before "1". The line led by a tab still opens [K2],
    // and the lone CR inside "a\rb" is kept as data.
    EXPECT_EQ(whole.log, "[Software\\A\\B]\n"
                         "   1 default\0\n"
                         "  caf\xc3\xa9 \"q\" 1 x\xe2\x82\xac" "A\nq\xc3\xa9\xf0\x9f\x98\x80\0\n"
                         "  dw 4 \x2a\0\0\0\n"
                         "  bin 7 a\0b\0\0\0\n"
                         "  s 2 %P%\\x\r\0\n"
                         "[K2]\n"
                         "  cr 1 a\rb\0\n"s);
    // Each size puts read boundaries at different bytes, splitting CR LF pairs, escapes and
    // multi-byte characters.
    for (std::size_t chunk : {1, 2, 3, 5, 7, 64}) {
        const Outcome o = ParseChunked(Mixed, chunk);
        EXPECT_TRUE(o.ok) << chunk << ": " << o.error;
        EXPECT_EQ(o.log, whole.log) << chunk;
    }

    // Faults are found on the same line however the bytes arrive, also when
    // a line end or an escape is split between two reads.
    const std::string broken[] = {
        Mixed + "\n\"late\"=\"open\r\n",
        Mixed + "\n\"late\"=\"x\\\r\n\"\n",
        Mixed + "\n\"h\"=hex:00,\\\r\n",
        Mixed + "\n\"h\"=hex:00,\\ x\n01\n",
        "WINE REGISTRY Version 2\r\r\n[K]\n\"a\"=\"b\"\r \n\"c\"=dword:1 \r\nx",
        "WINE REGISTRY Version 22\n",
    };
    for (const std::string& text : broken) {
        const Outcome expected = ParseWhole(text);
        for (std::size_t chunk : {1, 2, 3, 64}) {
            const Outcome o = ParseChunked(text, chunk);
            EXPECT_EQ(o.ok, expected.ok) << text;
            // Error texts carry line numbers, so they must match exactly.
            EXPECT_EQ(o.error, expected.error) << text;
        }
    }
    EXPECT_EQ(ParseWhole(broken[0]).error, "line 14: string value without a closing quote");
}

TEST(WineRegistryParser, UnwantedSectionsAreCheckedButNotReported)
{
    const auto onlyK2 = [](std::string_view path) { return path == "K2"; };
    Recorder recorder(std::string::npos, onlyK2);
    ASSERT_TRUE(StreamWineRegistry(Mixed, recorder));
    // Section still logs both paths, but returning false for the first one suppresses its Value
    // calls.
    EXPECT_EQ(recorder.log, "[Software\\A\\B]\n[K2]\n  cr 1 a\rb\0\n"s);

    // A fault in a section that nobody wants still fails the whole file.
    const std::string text = "WINE REGISTRY Version 2\n[K2]\n\"a\"=\"1\"\n[Other]\n\"b\"=\"2\n";
    Recorder again(std::string::npos, onlyK2);
    std::string error;
    EXPECT_FALSE(StreamWineRegistry(text, again, &error));
    EXPECT_EQ(error, "line 5: string value without a closing quote");
}

TEST(WineRegistryParser, LongKeyPathsAreCutAtACharacter)
{
    const struct {
        const char* section;
        std::size_t limit;
        std::string reported;
    } cases[] = {
        {"abcdefgh", 5, "abcde..."},
        {"abcde", 5, "abcde]"},
        {"\\\\\\\\ab\\\\\\\\\\\\cd\\\\", 5, "ab\\cd]"},  // separators collapse before the limit counts
        {"ab\\\\cdef", 3, "ab\\..."},
        {"a\xc3\xa9", 2, "a..."},                       // é takes two bytes
        {"\\xd83d\\xde00z", 4, "\xf0\x9f\x98\x80..."},  // a pair is one character
        {"", 0, "]"},
    };
    // The limit counts bytes of the decoded path after separators collapse, and a character that
    // would not fit whole is dropped. The surrogate pair becomes 4 UTF-8 bytes and just fits a
    // limit of 4.
    for (const auto& c : cases) {
        Recorder recorder(c.limit);
        const std::string text = "WINE REGISTRY Version 2\n[" + std::string(c.section) + "]\n\"v\"=\"1\"\n";
        ASSERT_TRUE(StreamWineRegistry(text, recorder)) << c.section;
        // Values are still reported under a cut path, since this Recorder wants every section.
        EXPECT_EQ(recorder.log, "[" + c.reported + "\n  v 1 1\0\n"s) << c.section;
    }
}

TEST(WineRegistryParser, AFailedReadFailsTheParse)
{
    // Cut at a line's end the text would be a valid file; the failure counts.
    const std::string text = "WINE REGISTRY Version 2\n[K]\n\"a\"=\"1\"\n[L]\n";
    // The offsets 0, 24, 28 and 36 are the ends of the empty prefix and of each line, so the text
    // before every failure is a complete, valid file.
    for (std::size_t at : {0u, 24u, 28u, 36u}) {
        Recorder recorder;
        ChunkedInput input(text, 4, at);
        std::string error;
        EXPECT_FALSE(StreamWineRegistry(input, recorder, &error)) << at;
        EXPECT_FALSE(error.empty()) << at;
    }
    Recorder recorder;
    ChunkedInput input(text, 4);
    // Without a failure point the same input parses, so the earlier failures come from the -1
    // alone.
    EXPECT_TRUE(StreamWineRegistry(input, recorder));
}
