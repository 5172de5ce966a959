/*
 * Tests the index.dat reader: UrlCacheIndex::Parse over bytes and ReadUrlCacheIndex over a path.
 * Each yields a state plus the entries read, and Find and FindInFolder look entries up by folder
 * and file name. A real sample cache is checked when it is present. The other tests build indexes
 * with the urlcachefixture builder, which also reports a Layout of where tables and entries
 * landed. That lets single fields be damaged by offset and the surviving addresses compared.
 * Truncation, one entry named by thousands of slots, unreadable paths and FILETIME conversion are
 * covered too.
 */
#include "UrlCacheIndex.h"

#include "TempDir.h"
#include "UrlCacheIndexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
namespace fx = urlcachefixture;

// The sample cache lives beside the source tree under shared; the first test skips itself when it
// is absent.
fs::path SampleCache() { return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "wine-cache-sample" / "Content.IE5"; }

// Returns the addresses in Entries() order, which the tests compare as the order in which entries
// were read.
std::vector<std::string> Addresses(const UrlCacheIndex& index)
{
    std::vector<std::string> addresses;
    for (const UrlCacheEntry& entry : index.Entries())
        addresses.push_back(entry.address);
    return addresses;
}

// The address less its scheme and host: what the sample's table lists.
std::string PathOf(const std::string& address)
{
    const std::size_t host = address.find("://");
    const std::size_t path = host == std::string::npos ? std::string::npos : address.find('/', host + 3);
    return path == std::string::npos ? std::string() : address.substr(path);
}

TEST(UrlCacheIndex, ReadsEveryEntryOfTheSampleCache)
{
    const fs::path cache = SampleCache();
    if (!fs::exists(cache / "index.dat"))
        GTEST_SKIP() << "no sample cache at " << cache;
    const UrlCacheIndex index = ReadUrlCacheIndex((cache / "index.dat").string());
    ASSERT_EQ(index.State(), UrlCacheIndexState::Read);

    struct Row {
        const char* path;
        const char* contentType;
        const char* folder;
        const char* file;
    };
    const Row rows[] = {
        {"/pics/rose.png", "image/png", "S9Q8FE0I", "rose[0]"},
        {"/pics/logo.png", "image/png", "0PIYMHRP", "logo[0]"},
        {"/pics/logo.png?size=2", "image/png", "4XWBP0NA", "logo[0]"},
        {"/emo/smile.png", "image/png", "WH4LJXW3", "smile[0]"},
        {"/emo/wink.png", "image/png", "S9Q8FE0I", "wink[0]"},
        {"/emo/smile_noext", "application/octet-stream", "WH4LJXW3", "smile_noext[0]"},
        {"/pics/grey.png", "image/png", "4XWBP0NA", "grey[0]"},
        {"/pics/rose.jpg", "image/jpeg", "4XWBP0NA", "rose[0]"},
        {"/pics/rose.gif", "image/gif", "4XWBP0NA", "rose[1]"},
        {"/page/", "text/html", "WH4LJXW3", "KJASJXW3"},
        {"/page/index.html", "text/html", "S9Q8FE0I", "index[0]"},
        {"/pics/banner.bin", "application/octet-stream", "S9Q8FE0I", "banner[0]"},
    };
    // The count check, together with every row being found, shows the index holds exactly these
    // twelve entries and no others.
    EXPECT_EQ(index.Entries().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Looked up as the search knows the file: its folder's full path.
        const fs::path folder = cache / row.folder;
        // FindInFolder matches on the last component of the folder path it is given.
        const UrlCacheEntry* entry = index.FindInFolder(folder.string(), row.file);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->address.starts_with("http://"));
        EXPECT_EQ(PathOf(entry->address), row.path);
        EXPECT_EQ(entry->folder, row.folder);
        EXPECT_EQ(entry->fileName, row.file);
        EXPECT_EQ(entry->contentType, row.contentType);
        // The recorded size must equal the size of the file actually present in the cache folder.
        EXPECT_EQ(entry->fileSize, fs::file_size(folder / row.file));
        // Every file was served with "Last-Modified: Sat, 12 Dec 2026 23:38:16 GMT".
        EXPECT_EQ(FileTimeToUnixSeconds(entry->lastModified), 1797118696);
        EXPECT_GE(entry->lastAccessed, entry->lastModified);
    }
    // Folder names from the file system may differ in case; file names may not.
    ASSERT_NE(index.Find("s9q8fe0i", "rose[0]"), nullptr);
    EXPECT_EQ(PathOf(index.Find("s9q8fe0i", "rose[0]")->address), "/pics/rose.png");
    // A trailing slash and a lower-case last component still find the very entry that Find returns
    // for the exact folder name.
    EXPECT_EQ(index.FindInFolder("/somewhere/4xwbp0na/", "rose[1]"), index.Find("4XWBP0NA", "rose[1]"));
    EXPECT_EQ(index.Find("S9Q8FE0I", "ROSE[0]"), nullptr);
    // logo[0] exists only in the other two folders, so the folder is part of the lookup key.
    EXPECT_EQ(index.Find("S9Q8FE0I", "logo[0]"), nullptr);
}

// Three entries in two folders, one per table when asked.
fx::Index ThreeEntries(std::uint32_t slotsPerTable = fx::SlotsPerTable)
{
    // Each fixture entry lists address, folder index, file name, size, last-modified time,
    // last-accessed time and stored headers, in the order the next test reads them back.
    fx::Index index;
    index.folders = {"FOLDERA1", "FOLDERB2"};
    index.slotsPerTable = slotsPerTable;
    index.entries = {
        {"http://a.test/a.png", 0, "a[0]", 10, 1, 2, fx::ResponseHeaders("image/png", 10)},
        {"http://b.test/b.gif", 1, "b[0]", 20, 3, 4, fx::ResponseHeaders("image/gif", 20)},
        {"http://c.test/c", 1, "c[0]", 30, 5, 6, fx::ResponseHeaders("application/octet-stream", 30)},
    };
    return index;
}

// kAll is what an intact ThreeEntries index yields; kAllButB is what remains when only entry b is
// rejected.
const std::vector<std::string> kAll = {"http://a.test/a.png", "http://b.test/b.gif", "http://c.test/c"};
const std::vector<std::string> kAllButB = {"http://a.test/a.png", "http://c.test/c"};

TEST(UrlCacheIndex, ReadsBothSignaturesAlikeAndNothingElse)
{
    // Both accepted signatures must read identically, field by field.
    for (const char* signature : {fx::WineSignature, fx::WindowsSignature}) {
        SCOPED_TRACE(signature);
        fx::Index fixture = ThreeEntries();
        fixture.signature = signature;
        const UrlCacheIndex index = UrlCacheIndex::Parse(fx::Build(fixture));
        ASSERT_EQ(index.State(), UrlCacheIndexState::Read);
        EXPECT_EQ(Addresses(index), kAll);
        const UrlCacheEntry* b = index.Find("FOLDERB2", "b[0]");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->address, "http://b.test/b.gif");
        EXPECT_EQ(b->contentType, "image/gif");
        EXPECT_EQ(b->fileSize, 20u);
        EXPECT_EQ(b->lastModified, 3u);
        EXPECT_EQ(b->lastAccessed, 4u);
        // b lives in folder index 1, so looking it up in FOLDERA1 finds nothing.
        EXPECT_EQ(index.Find("FOLDERA1", "b[0]"), nullptr);
    }
    // Near-miss version strings, an empty signature and a table tag are all refused outright:
    // NotAnIndex with no entries, not a partial read.
    for (const char* signature : {"WINE URLCache Ver 0.2012002", "Client UrlCache MMF Ver 4.7", "", "HASH"}) {
        SCOPED_TRACE(signature);
        fx::Index fixture = ThreeEntries();
        fixture.signature = signature;
        const UrlCacheIndex index = UrlCacheIndex::Parse(fx::Build(fixture));
        EXPECT_EQ(index.State(), UrlCacheIndexState::NotAnIndex);
        EXPECT_TRUE(index.Entries().empty());
    }
}

TEST(UrlCacheIndex, TakesTheContentTypeFromTheStoredHeaders)
{
    struct Case {
        const char* headers;
        const char* contentType;
    };
    // Header names match case-insensitively and values are trimmed of spaces and tabs. Bare LF
    // line ends work, and the first of two Content-Type lines wins. A blank line ends the headers,
    // and only the exact name counts. A control byte in the value, or an empty value, gives no
    // content type.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", "image/png"},
        {"HTTP/1.0 200 OK\r\ncontent-TYPE:\t text/html; charset=utf-8  \r\n\r\n", "text/html; charset=utf-8"},
        {"HTTP/1.1 200 OK\nContent-Type: image/gif\n\n", "image/gif"},
        {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Type: text/plain\r\n\r\n", "image/png"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\n\r\nContent-Type: image/png\r\n", ""},  // past the headers' end
        {"HTTP/1.1 200 OK\r\nX-Content-Type: image/png\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: image/\x01png\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\nContent-Type:\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        fx::Index fixture;
        // One entry in folder 0 whose stored headers are the case's text.
        fixture.entries = {{"http://x.test/", 0, "x[0]", 1, 1, 1, c.headers}};
        const UrlCacheIndex index = UrlCacheIndex::Parse(fx::Build(fixture));
        ASSERT_EQ(index.Entries().size(), 1u);
        EXPECT_EQ(index.Entries()[0].contentType, c.contentType);
    }
}

TEST(UrlCacheIndex, KeepsEntriesWithoutFolderFileOrHeadersButFindsOnlyFiles)
{
    fx::Index fixture;
    fixture.entries = {
        {"http://x.test/nofolder", fx::NoFolder, "n[0]", 1, 1, 1, ""},
        {"http://x.test/nofile", 0, "", 1, 1, 1, ""},
    };
    const UrlCacheIndex index = UrlCacheIndex::Parse(fx::Build(fixture));
    ASSERT_EQ(Addresses(index), (std::vector<std::string>{"http://x.test/nofolder", "http://x.test/nofile"}));
    // NoFolder reads back as an empty folder name, yet the entry is still kept.
    EXPECT_EQ(index.Entries()[0].folder, "");
    EXPECT_EQ(index.Entries()[0].fileName, "n[0]");
    EXPECT_EQ(index.Entries()[1].fileName, "");
    EXPECT_EQ(index.Entries()[1].contentType, "");
    // Neither entry can be found. Lookups with an empty folder or an empty file name match
    // nothing, and so does a folder path whose last component is empty.
    EXPECT_EQ(index.Find("", "n[0]"), nullptr);
    EXPECT_EQ(index.Find("AAAAAAAA", ""), nullptr);
    EXPECT_EQ(index.FindInFolder("/", "n[0]"), nullptr);
}

// A fixture, a change to its bytes, and the addresses still read.
struct Damage {
    // apply gets the built bytes and the Layout, which it uses to locate fields. read is the list
    // of addresses expected after the damage. slotsPerTable is 1 for the cases that damage the
    // table chain.
    const char* name;
    std::function<void(std::vector<unsigned char>&, const fx::Layout&)> apply;
    std::vector<std::string> read;
    std::uint32_t slotsPerTable = fx::SlotsPerTable;
};

void Fill(std::vector<unsigned char>& bytes, std::size_t from, std::size_t to, unsigned char value)
{
    // Sets bytes [from, to) to value; callers keep both bounds inside the buffer.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), value);
}

TEST(UrlCacheIndex, SkipsDamagedEntriesAndReadsTheRest)
{
    using Bytes = std::vector<unsigned char>;
    using L = fx::Layout;
    // B picks entry b, the second placed entry, which most cases damage so that a and c on either
    // side must still be read. end gives the offset just past b's last block.
    const auto B = [](const L& l) { return l.entries[1]; };
    const auto end = [](const L::Placed& e) { return e.offset + e.blocks * fx::BlockBytes; };
    // Most cases break one thing about b: an offset or length leading outside the entry or the
    // file, or a string left without its NUL. Others give b an empty address or one holding a tab,
    // a file name with a separator or equal to "..", or a folder index beyond the count. Each must
    // drop b alone.
    const Damage cases[] = {
        {"intact", [](Bytes&, const L&) {}, kAll},
        {"address offset past the entry",
         [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Address, B(l).blocks * fx::BlockBytes); }, kAllButB},
        {"address offset past the file", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Address, 0xFFFFFFF0u); }, kAllButB},
        {"address without NUL", [&](Bytes& b, const L& l) { Fill(b, B(l).offset + B(l).address, end(B(l)), 'x'); }, kAllButB},
        {"empty address", [&](Bytes& b, const L& l) { b[B(l).offset + B(l).address] = 0; }, kAllButB},
        {"address with a tab", [&](Bytes& b, const L& l) { b[B(l).offset + B(l).address + 3] = '\t'; }, kAllButB},
        {"name without NUL", [&](Bytes& b, const L& l) { Fill(b, B(l).offset + B(l).fileName, end(B(l)), 'n'); }, kAllButB},
        {"name offset past the entry", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::FileName, 0x10000u); }, kAllButB},
        {"name holding a separator", [&](Bytes& b, const L& l) { b[B(l).offset + B(l).fileName + 1] = '/'; }, kAllButB},
        {"name \"..\"", [&](Bytes& b, const L& l) { b[B(l).offset + B(l).fileName] = '.'; b[B(l).offset + B(l).fileName + 1] = '.';
                                                    b[B(l).offset + B(l).fileName + 2] = 0; }, kAllButB},
        {"headers past the entry", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::HeadersSize, 0xFFFFFFFFu); }, kAllButB},
        {"headers offset past the entry", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Headers, 0x8000u); }, kAllButB},
        {"folder index past the count", [&](Bytes& b, const L& l) { b[B(l).offset + fx::field::Folder] = 2; }, kAllButB},
        {"folder index past the table", [&](Bytes& b, const L& l) { b[B(l).offset + fx::field::Folder] = 0xFF; }, kAllButB},
        {"folder name not letters and digits", [](Bytes& b, const L&) { b[0x4C + 12 + 4 + 2] = '/'; }, {"http://a.test/a.png"}},
        {"folder count over 32", [](Bytes& b, const L&) { fx::PutU32(b, 0x48, 33); }, {}},
        {"entry blocks past the file", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Blocks, 0xFFFFFFFFu); }, kAllButB},
        {"entry of no blocks", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Blocks, 0); }, kAllButB},
        {"entry offset past the file", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, static_cast<std::uint32_t>(b.size())); }, kAllButB},
        {"entry offset near 4 GiB", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, 0xFFFFFF80u); }, kAllButB},
        {"entry offset off the blocks", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, B(l).offset + 4); }, kAllButB},
        {"entry offset in the header", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, 0); }, kAllButB},
        {"entry offset at a table", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, l.tables[0]); }, kAllButB},
        {"two slots, one entry", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot + 4, l.entries[0].offset); }, kAllButB},
        {"entry spreading over the next", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).offset + fx::field::Blocks, B(l).blocks + 1); },
         {"http://a.test/a.png", "http://b.test/b.gif"}},
        {"deleted slot", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot, 1); }, kAllButB},
        {"free slot", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot, 3); fx::PutU32(b, B(l).slot + 4, 3); }, kAllButB},
        {"redirect slot", [&](Bytes& b, const L& l) { fx::PutU32(b, B(l).slot, 0x80 | 5); }, kAllButB},
        {"entry that is no URL entry", [&](Bytes& b, const L& l) { std::copy_n("LEAK", 4, b.begin() + B(l).offset); }, kAllButB},
        {"first table past the file", [](Bytes& b, const L&) { fx::PutU32(b, 0x20, 0x7FFFFF80u); }, {}},
        {"first table in the header", [](Bytes& b, const L&) { fx::PutU32(b, 0x20, 0x80); }, {}},
        {"table not a table", [](Bytes& b, const L& l) { b[l.tables[0]] = 'h'; }, {}},
        // One entry per table from here on: the chain itself is damaged.
        {"chain ending past the file", [](Bytes& b, const L& l) { fx::PutU32(b, l.tables[1] + 8, 0xFFFFFF80u); },
         {"http://a.test/a.png", "http://b.test/b.gif"}, 1},
        {"chain looping to its start", [](Bytes& b, const L& l) { fx::PutU32(b, l.tables[2] + 8, l.tables[0]); }, kAll, 1},
        {"table pointing to itself", [](Bytes& b, const L& l) { fx::PutU32(b, l.tables[1] + 8, l.tables[1]); },
         {"http://a.test/a.png", "http://b.test/b.gif"}, 1},
        {"chain into a table's middle",
         [](Bytes& b, const L& l) {
             // The next-table link sits 8 bytes into a table. A loop back to the first table ends
             // the walk with all three entries read. A link to itself, past the file, into a
             // forged tag in a table's middle, or into an entry stops the walk there, keeping only
             // the entries of tables already read.
             std::copy_n("HASH", 4, b.begin() + l.tables[0] + 0x80);
             fx::PutU32(b, l.tables[1] + 8, l.tables[0] + 0x80);
         },
         {"http://a.test/a.png", "http://b.test/b.gif"}, 1},
        {"chain into an entry", [](Bytes& b, const L& l) { fx::PutU32(b, l.tables[0] + 8, l.entries[2].offset); }, {"http://a.test/a.png"}, 1},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        fx::Layout layout;
        std::vector<unsigned char> bytes = fx::Build(ThreeEntries(damage.slotsPerTable), &layout);
        damage.apply(bytes, layout);
        const UrlCacheIndex index = UrlCacheIndex::Parse(bytes);
        EXPECT_EQ(Addresses(index), damage.read);
        // Every entry read must be found by its own folder and file name, and Find must return
        // that very element.
        for (const UrlCacheEntry& entry : index.Entries())
            EXPECT_EQ(index.Find(entry.folder, entry.fileName), &entry);
    }
}

TEST(UrlCacheIndex, ReadsWhatPrecedesTheCutOfATruncatedIndex)
{
    fx::Layout layout;
    const std::vector<unsigned char> whole = fx::Build(ThreeEntries(), &layout);
    // Parses only the first size bytes of the intact index.
    const auto parse = [&](std::size_t size) { return UrlCacheIndex::Parse(std::span(whole).first(size)); };
    // 0 and 0x40 bytes are too short for a header. 0x1000 bytes hold the header, so they read as
    // an index, though an empty one, as does a cut 0x100 bytes into the first table.
    EXPECT_EQ(parse(0).State(), UrlCacheIndexState::NotAnIndex);
    EXPECT_EQ(parse(0x40).State(), UrlCacheIndexState::NotAnIndex);
    EXPECT_EQ(parse(0x1000).State(), UrlCacheIndexState::Read);
    EXPECT_TRUE(parse(0x1000).Entries().empty());
    EXPECT_TRUE(parse(layout.tables[0] + 0x100).Entries().empty());
    // For kept = 0 the cut falls one byte into entry a, so nothing is read. For kept = k it falls
    // at the end of the k-th entry's blocks, so exactly the first k addresses are read. A cut up
    // to one byte short of a further block reads the same, so a partial block never counts as an
    // entry.
    for (std::size_t kept = 0; kept <= 3; ++kept) {
        const fx::Layout::Placed& last = layout.entries[kept == 0 ? 0 : kept - 1];
        const std::size_t cut = kept == 0 ? last.offset + 1 : last.offset + last.blocks * fx::BlockBytes;
        SCOPED_TRACE(cut);
        const std::vector<std::string> expected(kAll.begin(), kAll.begin() + static_cast<std::ptrdiff_t>(kept));
        EXPECT_EQ(Addresses(parse(cut)), expected);
        EXPECT_EQ(Addresses(parse(cut + fx::BlockBytes - 1)), expected);
    }
}

// Every slot of 2000 tables points at one 8 MiB entry whose address never
// ends: the entry is scanned once, not once per slot (minutes otherwise).
TEST(UrlCacheIndex, StaysLinearWhenEverySlotPointsAtOneHugeEntry)
{
    fx::Index fixture;
    fixture.entries = {{"http://x.test/", 0, "x[0]", 1, 1, 1, ""}};
    fx::Layout layout;
    std::vector<unsigned char> bytes = fx::Build(fixture, &layout);
    const std::uint32_t entry = layout.entries[0].offset;
    constexpr std::uint32_t entryBlocks = 65536;  // 8 MiB
    constexpr std::uint32_t tables = 2000;
    constexpr std::uint32_t tableBytes = 0x1000;
    // The buffer grows to hold the enlarged entry followed by 2000 tables of 0x1000 bytes each.
    bytes.resize(entry + entryBlocks * fx::BlockBytes + tables * tableBytes, 0);
    // Every byte from 0x68 into the entry up to its end becomes 'x', so no string in it ends
    // inside the entry and it must be rejected.
    Fill(bytes, entry + 0x68, entry + entryBlocks * fx::BlockBytes, 'x');
    // 65536 blocks make the 8 MiB stated above, so each block is 128 bytes.
    fx::PutU32(bytes, entry + fx::field::Blocks, entryBlocks);
    std::uint32_t previous = layout.tables[0];
    for (std::uint32_t t = 0; t < tables; ++t) {
        const std::uint32_t at = entry + entryBlocks * fx::BlockBytes + t * tableBytes;
        std::copy_n("HASH", 4, bytes.begin() + at);
        // Each new table is linked from the previous table's next field, starting from the
        // fixture's own first table.
        fx::PutU32(bytes, previous + 8, at);
        for (std::uint32_t slot = 0; slot < fx::SlotsPerTable; ++slot) {
            // Every slot of every table points at the one entry, each slot with its own first
            // word.
            fx::PutU32(bytes, at + 0x10 + slot * 8, (slot + 1) << 6);
            fx::PutU32(bytes, at + 0x14 + slot * 8, entry);
        }
        previous = at;
    }
    const UrlCacheIndex index = UrlCacheIndex::Parse(bytes);
    EXPECT_EQ(index.State(), UrlCacheIndexState::Read);
    // The entry is rejected however many slots name it, and parsing still completes as Read.
    EXPECT_TRUE(index.Entries().empty());
}

TEST(UrlCacheIndex, IsAbsentWhenTheFileCannotBeRead)
{
    testsupport::TempDir dir;
    const std::string good = dir.File("index.dat");
    ASSERT_TRUE(fx::WriteFile(good, fx::Build(ThreeEntries())));
    // The intact file reads all three entries, which shows the failures below come from the path
    // and not from the bytes.
    EXPECT_EQ(Addresses(ReadUrlCacheIndex(good)), kAll);
    EXPECT_EQ(ReadUrlCacheIndex(good).State(), UrlCacheIndexState::Read);

    // A symbolic link to the good file is refused as not a regular file, so links are not
    // followed.
    ASSERT_EQ(::symlink(good.c_str(), dir.File("link.dat").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.dat").c_str(), 0600), 0);
    fs::create_directory(dir.File("folder.dat"));
    ASSERT_TRUE(fx::WriteFile(dir.File("empty.dat"), {}));
    ASSERT_TRUE(fx::WriteFile(dir.File("text.dat"), {'h', 'i', '\n'}));
    // Over the limit: a sparse file, never read.
    ASSERT_TRUE(fx::WriteFile(dir.File("huge.dat"), fx::Build(ThreeEntries())));
    // The file becomes one byte over MaxUrlCacheIndexBytes. The extension is sparse, and the size
    // alone must make the read stop with TooLarge.
    ASSERT_EQ(::truncate(dir.File("huge.dat").c_str(), static_cast<off_t>(MaxUrlCacheIndexBytes) + 1), 0);

    // A missing parent directory and the empty path are Missing too. Every failure state comes
    // with no entries and no lookup hits.
    const std::pair<std::string, UrlCacheIndexState> cases[] = {
        {dir.File("missing.dat"), UrlCacheIndexState::Missing},
        {dir.File("missing/index.dat"), UrlCacheIndexState::Missing},
        {"", UrlCacheIndexState::Missing},
        {dir.File("link.dat"), UrlCacheIndexState::NotARegularFile},
        {dir.File("fifo.dat"), UrlCacheIndexState::NotARegularFile},
        {dir.File("folder.dat"), UrlCacheIndexState::NotARegularFile},
        {dir.File("empty.dat"), UrlCacheIndexState::NotAnIndex},
        {dir.File("text.dat"), UrlCacheIndexState::NotAnIndex},
        {dir.File("huge.dat"), UrlCacheIndexState::TooLarge},
    };
    for (const auto& [path, state] : cases) {
        SCOPED_TRACE(path);
        const UrlCacheIndex index = ReadUrlCacheIndex(path);
        EXPECT_EQ(index.State(), state);
        EXPECT_TRUE(index.Entries().empty());
        EXPECT_EQ(index.Find("FOLDERA1", "a[0]"), nullptr);
    }
    // A default-constructed index reports Missing.
    EXPECT_EQ(UrlCacheIndex().State(), UrlCacheIndexState::Missing);
}

TEST(UrlCacheIndex, ConvertsFileTimes)
{
    // FILETIME counts 100-nanosecond ticks from 1601, and 0 means no time at all.
    // 116444736000000000 ticks is the Unix epoch, so 15,000,000 more ticks (1.5 s) gives 1. One
    // tick after 1601 gives -11644473600, not -11644473599, so times are floored to whole seconds
    // rather than rounded toward zero.
    EXPECT_EQ(FileTimeToUnixSeconds(0), std::nullopt);
    EXPECT_EQ(FileTimeToUnixSeconds(116444736000000000ull), 0);
    EXPECT_EQ(FileTimeToUnixSeconds(116444736000000000ull + 15'000'000), 1);
    EXPECT_EQ(FileTimeToUnixSeconds(1), -11644473600);
}

} // namespace
