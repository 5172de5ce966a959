// Names made from addresses: the list's and the exported file's.

#include "AddressNames.h"

#include <gtest/gtest.h>

namespace {

// The list name is the last path segment, percent-decoded only when the result is valid UTF-8 and
// every % starts a sequence, followed by the query as sent. The fragment, user info and port are
// dropped. When the path ends in a slash or is empty, the host is shown, and an address with no
// host is shown whole.
TEST(AddressNames, TheListShowsTheDecodedLastSegmentWithItsQueryOrTheHost)
{
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://127.0.0.1:8802/img/palette.png", "palette.png"},
        {"http://127.0.0.1:8802/img/palette.png?size=large", "palette.png?size=large"},
        // The segment decoded as the export decodes it; the query as sent.
        {"http://127.0.0.1:8802/img/my%20picture.png", "my picture.png"},
        {"http://a.test/%C3%A9t%C3%A9.png?q=a%20b", "\xC3\xA9t\xC3\xA9.png?q=a%20b"},
        {"http://a.test/%FF%FE.png", "%FF%FE.png"},
        {"http://a.test/100%.png", "100%.png"},
        {"http://127.0.0.1:8802/gallery/", "127.0.0.1"},
        {"https://user:pw@example.test", "example.test"},
        {"https://example.test/a.png#part", "a.png"},
        {"https://[::1]:8080/x/", "[::1]"},
        {"https://example.test/?q=1", "example.test"},
        {"data:,", "data:,"},
    };
    // The address is printed with each failure, to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(ListNameOfAddress(c.address), c.name) << c.address;
}

TEST(AddressNames, ExportNamesAreSafeFileNamesEndingInPng)
{
    const struct {
        std::string address;
        std::string name;
    } cases[] = {
        {"http://a.test/img/photo.jpg", "photo.png"},
        {"http://a.test/img/noext", "noext.png"},
        {"http://a.test/icons/smile.bin?v=2", "smile.png"},
        {"http://a.test/archive.tar.gz", "archive.tar.png"},
        {"http://a.test/img/my%20picture.png", "my picture.png"},
        {"http://a.test/%C3%A9t%C3%A9.png", "\xC3\xA9t\xC3\xA9.png"},
        // Not valid UTF-8 once decoded, or not a percent sequence: kept as sent.
        {"http://a.test/%FF%FE.png", "%FF%FE.png"},
        {"http://a.test/100%.png", "100%.png"},
        {"http://127.0.0.1:8802/gallery/", "127.0.0.1.png"},
        {"http://a.test", "a.test.png"},
        {"http://a.test/.png", "_png.png"},
        {"http://a.test/.hidden", "_hidden.png"},
        {"http://a.test/a%2Fb%5Cc%3A%2A%3F%22%3C%3E%7C.png", "a_b_c_______.png"},
        {"http://a.test/tab%09nl%0A.png", "tab_nl_.png"},
        {"http://a.test/%2E%2E", "_.png"},
        {"data:,", "data_,.png"},
        {"http:///", "picture.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportNameOfAddress(c.address), c.name) << c.address;
}

// At most 200 bytes, and a multi-byte character is never cut in half.
TEST(AddressNames, LongNamesAreCutAtACharacterBoundary)
{
    // 150 copies of the two-byte é make 300 decoded bytes, well over the limit once .png is added.
    std::string segment;
    for (int i = 0; i < 150; ++i)
        segment += "%C3%A9";  // é, two bytes
    // The .gif extension is replaced, so the name must end in é followed by .png.
    const std::string name = ExportNameOfAddress("http://a.test/" + segment + ".gif");
    EXPECT_LE(name.size(), MaxExportNameBytes);
    // The stem is cut to 196 bytes, 98 whole two-byte characters, and then 4 bytes of .png are
    // added: 200 in all, which is MaxExportNameBytes as the first check allows.
    EXPECT_EQ(name.size(), 196u + 4u);
    EXPECT_TRUE(name.ends_with("\xC3\xA9.png"));
}

} // namespace
