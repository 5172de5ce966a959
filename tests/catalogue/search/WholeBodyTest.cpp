// A picture is listed only when the cache holds the whole of it: a body cut
// off mid-download (shorter than its own Content-Length) and a partial
// response (206) that is not the whole resource are not pictures, in every
// format that keeps the response head.

#include "BlockfileCacheFixture.h"
#include "BrowserCacheSearch.h"
#include "FirefoxCacheFixture.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "PictureEntry.h"
#include "PngFixture.h"
#include "ResponseHead.h"
#include "SimpleCacheFixture.h"
#include "SqliteCacheFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using MAinModule::ImageCount;
using MAinModule::ImageRecords;
namespace sc = simplecachefixture;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest 64-bit value, which the parser must accept as a Content-Length and as each number of
// a Content-Range; the value one above it is rejected rather than wrapped.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Each row is parsed as a one-header response head after a 200 status line. Accepted: a header
// name in any case, whitespace around the value, and plain decimal digits up to the 64-bit
// maximum. Rejected with no length: a sign, an inner blank, a comma list, hex, an empty value and
// overflow.
TEST(ResponseHead, ReadsContentLengthAndContentRangeStrictly)
{
    const struct {
        const char* line;
        std::optional<std::uint64_t> length;
    } lengths[] = {
        {"Content-Length: 307646", 307646},
        {"content-length:\t 0 ", 0},
        {"Content-Length: 18446744073709551615", kMax},
        {"Content-Length: 18446744073709551616", std::nullopt},  // one past 64 bits
        {"Content-Length: +42", std::nullopt},
        {"Content-Length: -1", std::nullopt},
        {"Content-Length: 4 2", std::nullopt},
        {"Content-Length: 42, 42", std::nullopt},
        {"Content-Length: 0x10", std::nullopt},
        {"Content-Length:", std::nullopt},
    };
    // SCOPED_TRACE prints the header line of any failing row, so one failure in the table can be
    // told from the others.
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.line);
        // Each head uses "\n" line ends and has just one header, so each row tests the value
        // alone.
        EXPECT_EQ(ParseResponseHead(std::string("HTTP/1.1 200 OK\n") + c.line + "\n").contentLength, c.length);
    }
    // The first header of a name counts, a malformed one too.
    EXPECT_EQ(ParseResponseHead("HTTP/1.1 200 OK\nContent-Length: x\nContent-Length: 5\n").contentLength,
              std::nullopt);

    // complete is empty when the total is written as "*", as in the second row.
    struct Range {
        std::uint64_t first, last;
        std::optional<std::uint64_t> complete;
    };
    const struct {
        const char* value;
        std::optional<Range> range;
    } ranges[] = {
        {"bytes 0-99/307651", Range{0, 99, 307651}},
        {"Bytes 100-199/*", Range{100, 199, std::nullopt}},
        {"bytes 0-0/1", Range{0, 0, 1}},
        {"bytes 0-18446744073709551615/18446744073709551615", Range{0, kMax, kMax}},
        {"bytes 0-99/18446744073709551616", std::nullopt},
        {"bytes */307651", std::nullopt},  // a range not satisfied
        {"bytes 5-4/10", std::nullopt},
        {"bytes 0-99", std::nullopt},
        {"bytes  0-99/100", std::nullopt},
        {"bytes -1-99/100", std::nullopt},
        {"bytes 0-99/1 00", std::nullopt},
        {"items 0-99/100", std::nullopt},
        {"bytes=0-99/100", std::nullopt},
    };
    // Unlike the lengths, the head here has no newline after the value, so the last header must
    // also be read when it is unterminated.
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.value);
        const auto range = ParseResponseHead(std::string("HTTP/1.1 206 Partial\nContent-Range: ") + c.value)
                               .contentRange;
        // This is an ASSERT so the loop stops before the lines below read c.range-> when the
        // expected range is empty.
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(range->first, c.range->first);
            EXPECT_EQ(range->last, c.range->last);
            EXPECT_EQ(range->completeLength, c.range->complete);
        }
    }
}

// The rules the table pins down: a 200 with no Content-Length is whole, and so is one that stores
// at least its Content-Length. A 206 is whole only when its range starts at 0, its total is known
// and equals last+1, and at least last+1 bytes are stored. For example, 0-99/100 with 100 stored
// is whole, but 0-99/307651 is not, and neither is 0-0/0, since a last byte of 0 is outside a
// total of 0.
TEST(WholeBody, TheStoredBodyMustBeTheWholeResponse)
{
    // Builds an entry from only the fields the rules read; the range defaults to none.
    const auto entry = [](int status, std::uint64_t stored, std::optional<std::uint64_t> length,
                          std::optional<ContentRange> range = std::nullopt) {
        WebCacheEntry e;
        e.status = status;
        e.bodyLength = stored;
        e.contentLength = length;
        e.contentRange = range;
        return e;
    };
    const struct {
        const char* name;
        WebCacheEntry entry;
        bool whole;
    } cases[] = {
        {"no Content-Length", entry(200, 100, std::nullopt), true},
        {"as long as its Content-Length", entry(200, 307646, 307646), true},
        {"longer than its Content-Length", entry(200, 307647, 307646), true},
        {"cut off mid-download", entry(200, 153823, 307646), false},
        {"nothing stored", entry(200, 0, 1), false},
        {"206 of the whole resource", entry(206, 100, 100, ContentRange{0, 99, 100}), true},
        {"206 of its first 100 bytes", entry(206, 100, 100, ContentRange{0, 99, 307651}), false},
        {"206 from the middle", entry(206, 100, 100, ContentRange{100, 199, 200}), false},
        {"206 of an unknown length", entry(206, 100, 100, ContentRange{0, 99, std::nullopt}), false},
        {"206 without a Content-Range", entry(206, 100, 100), false},
        {"206 claiming more than is stored", entry(206, 99, std::nullopt, ContentRange{0, 99, 100}), false},
        {"206 of an empty resource", entry(206, 0, std::nullopt, ContentRange{0, 0, 0}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsWholeBody(c.entry), c.whole) << c.name;
    // A 200 of 100 stored bytes against a Content-Length of 100 passes the table's rule, so only
    // the truncated flag can make this one false.
    WebCacheEntry truncated = entry(200, 100, 100);
    truncated.truncated = true;
    EXPECT_FALSE(HoldsWholeBody(truncated));
}

// The fixture shares one test picture, a recorder for message boxes and a temporary cache folder.
// boxes is declared before installed, so the recorder exists before it is installed and is removed
// only after the installation ends.
class WholeBodySearchTest : public ::testing::Test {
protected:
    // The addresses listed, sorted.
    std::vector<std::string> Search(CacheKind kind, const std::string& folder, EntryStore store)
    {
        // The search must report Searched, or the list below would be empty for the wrong reason.
        EXPECT_EQ(FindBrowserCacheImages(kind, folder, store), MAinModule::SearchOutcome::Searched);
        std::vector<std::string> addresses;
        // ImageRecords is read from slot 1 to ImageCount. The list is sorted afterwards, so the
        // test does not depend on the order in which the cache is read.
        for (std::int16_t slot = 1; slot <= ImageCount; ++slot)
            addresses.push_back(ImageRecords[static_cast<std::size_t>(slot)].Address);
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    // The picture cut to half, as a download that stopped there leaves it.
    std::vector<unsigned char> Half() const
    {
        // The first size/2 bytes only, while Length() still states the full size. Stored bytes are
        // therefore fewer than the Content-Length.
        return std::vector<unsigned char>(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(picture.size() / 2));
    }
    // The full picture size as decimal text. It is given as the Content-Length of both whole and
    // cut entries.
    std::string Length() const { return std::to_string(picture.size()); }

    // A fixed seed, so every run encodes the same bytes.
    std::vector<unsigned char> picture = pngfixture::Encode({.width = 40, .height = 30, .seed = 8});
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir dir;
    std::string folder = dir.Path() + "/cache";
    const std::vector<std::string> onlyWhole{"http://a.test/whole.png"};
};

// Both entries state the same Content-Length and differ only in body length, so the only thing
// that can keep cut.png off the list is its short body.
TEST_F(WholeBodySearchTest, FirefoxEntryCutOffMidDownloadIsNotListed)
{
    // Each response head is the fixture's image/png head with a CRLF-terminated Content-Length
    // added.
    const auto entry = [](const std::string& name, std::vector<unsigned char> body, const std::string& length) {
        firefoxfixture::Entry e;
        e.key = firefoxfixture::Key("http://a.test/" + name);
        e.body = std::move(body);
        e.responseHead = firefoxfixture::ResponseHead("image/png") + "Content-Length: " + length + "\r\n";
        return e;
    };
    ASSERT_TRUE(firefoxfixture::WriteCache(
        folder, {entry("whole.png", picture, Length()), entry("cut.png", Half(), Length())}));
    EXPECT_EQ(Search(CacheKind::Firefox, folder, EntryStore::File), onlyWhole);
}

// The same four responses are written in each of the three Chromium store layouts, and each layout
// must list the same two. One is cut, one is the first bytes of a 307651-byte resource, and one is
// a 206 whose range covers the whole picture.
TEST_F(WholeBodySearchTest, ChromiumEntriesCutOffOrPartialAreNotListed)
{
    const Headers whole = {{"Content-Type", "image/png"}, {"Content-Length", Length()}};
    // The range covers every stored byte, but it names 307651 as the total, so it counts as the
    // start of a larger resource.
    const Headers partial = {{"Content-Type", "image/png"}, {"Content-Length", Length()},
                             {"Content-Range", "bytes 0-" + std::to_string(picture.size() - 1) + "/307651"}};
    // There is no Content-Type and no Content-Length here: the range 0..size-1 out of size is
    // enough to make this 206 whole.
    const Headers wholeRange = {{"Content-Range", "bytes 0-" + std::to_string(picture.size() - 1) + "/" + Length()}};
    const struct {
        const char* name;
        Headers headers;
        bool cut;
        const char* status;
    } responses[] = {
        {"whole.png", whole, false, "HTTP/1.1 200 OK"},
        {"cut.png", whole, true, "HTTP/1.1 200 OK"},
        {"first-bytes.png", partial, false, "HTTP/1.1 206 Partial Content"},
        {"whole-range.png", wholeRange, false, "HTTP/1.1 206 Partial Content"},
    };
    // Sorted order: "whole-range.png" comes before "whole.png" because '-' sorts below '.'.
    const std::vector<std::string> listed{"http://a.test/whole-range.png", "http://a.test/whole.png"};

    std::vector<sc::FolderEntry> simple;
    sqlitecachefixture::Shard shard;
    blockfilefixture::Cache blockfile;
    // Each response goes into all three stores under one key and one body, so the stores differ
    // only in layout.
    for (const auto& r : responses) {
        sc::Response response;
        response.statusLine = r.status;
        response.headers = r.headers;
        const std::string key = std::string("1/0/_dk_http://a.test http://a.test http://a.test/") + r.name;
        const std::vector<unsigned char> body = r.cut ? Half() : picture;
        sc::FolderEntry file;
        file.entry.key = key;
        file.entry.response = response;
        file.entry.body = body;
        simple.push_back(file);
        shard.resources.push_back(sqlitecachefixture::MakeResource(key, response, body));
        blockfilefixture::Entry stored;
        stored.key = key;
        stored.response = response;
        stored.body = body;
        blockfile.entries.push_back(stored);
    }
    // Each layout gets its own sub-folder, so no search sees another layout's files.
    ASSERT_TRUE(sc::WriteCacheFolder(folder + "/simple", simple));
    ASSERT_TRUE(sqlitecachefixture::WriteCacheFolder(folder + "/sqlite", {shard}));
    ASSERT_TRUE(blockfilefixture::WriteCache(folder + "/blockfile", blockfilefixture::BuildCache(blockfile)));

    EXPECT_EQ(Search(CacheKind::Chromium, folder + "/simple", EntryStore::File), listed);
    EXPECT_EQ(Search(CacheKind::Chromium, folder + "/sqlite", EntryStore::Sqlite), listed);
    EXPECT_EQ(Search(CacheKind::Chromium, folder + "/blockfile", EntryStore::Blockfile), listed);
    // None of the three searches may show a box, so cut and partial entries are skipped without a
    // warning.
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
