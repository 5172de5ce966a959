// Telling a picture's kind by its first bytes: each kind's rule at its edges,
// the sample's pictures and near misses, and the kinds' names for --kinds.

#include "PictureKind.h"
#include "PictureSniff.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The string overload serves text built at run time, such as svgLate and the known starts below; a
// literal binds to the array template instead, since that needs no conversion.
Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A literal whole, NULs and all.
template <std::size_t N>
Bytes Of(const char (&text)[N])
{
    // N - 1 drops only the literal's closing NUL and keeps embedded ones, so
    // "RIFF\x10\0\0\0WEBP..." keeps its four-byte size field.
    return Bytes(text, text + N - 1);
}

// Writes v little-endian over four bytes already in b; it never grows b, so b must hold bytes at
// to at + 3.
void Le32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// An icon of one image of `bytes` at `offset`, in a body of `total` bytes.
Bytes Icon(std::uint32_t bytes, std::uint32_t offset, std::size_t total)
{
    // In ICO terms, byte 2 is the type (1: icon) and byte 4 the image count. The one directory
    // entry starts at 6 and holds its image size at entry offset 8 and its image offset at 12.
    Bytes b(total, 0);
    b[2] = 1;
    b[4] = 1;
    // With a 6-byte header and one 16-byte entry, the directory ends at 22, so Icon(10, 22, 32)
    // places the image right after it and fills the 32-byte body exactly. An offset of 21 overlaps
    // the directory, and a size of 11 runs one byte past the body.
    Le32(b, 6 + 8, bytes);
    Le32(b, 6 + 12, offset);
    return b;
}

Bytes Bitmap(std::uint32_t headerBytes, std::uint32_t pixels, std::size_t total)
{
    // The BMP file header is 14 bytes, with the pixel offset at 10 and the info header's size at
    // 14. So Bitmap(40, 54, 60) starts the pixels right after a 40-byte header (14 + 40), and a
    // 12-byte core header gives 26.
    Bytes b(total, 0);
    b[0] = 'B';
    b[1] = 'M';
    Le32(b, 10, pixels);
    Le32(b, 14, headerBytes);
    return b;
}

// Builds a big-endian ftyp box of size, "ftyp", major brand, four zero bytes and the compatible
// brands, then 32 more bytes of body. The size field is the box's real length unless declared is
// nonzero.
Bytes Ftyp(const std::string& major, const std::vector<std::string>& compatible, std::uint32_t declared = 0)
{
    Bytes b = {0, 0, 0, 0};
    for (const std::string& part : {std::string("ftyp"), major, std::string("\0\0\0\0", 4)})
        b.insert(b.end(), part.begin(), part.end());
    for (const std::string& brand : compatible)
        b.insert(b.end(), brand.begin(), brand.end());
    // Ftyp("avif", {}) is 16 bytes long. A declared 18 would leave 2 bytes, not a whole 4-byte
    // brand, and 4000 runs past the 48-byte body.
    const std::uint32_t size = declared ? declared : static_cast<std::uint32_t>(b.size());
    b[0] = static_cast<unsigned char>(size >> 24);
    b[1] = static_cast<unsigned char>(size >> 16);
    b[2] = static_cast<unsigned char>(size >> 8);
    b[3] = static_cast<unsigned char>(size);
    b.resize(b.size() + 32, 0);  // the rest of the file
    return b;
}

// Offers the whole body, with its full length as the count of bytes available.
std::optional<PictureKind> KindOf(const Bytes& b) { return PictureKindOf(b, b.size()); }

TEST(PictureSniff, EachRuleAtItsEdges)
{
    // "<svg" ends at the 4096th byte: where its name ends is not within them.
    const std::string svgLate = std::string(4092, ' ') + "<svg>";
    // A kind of nullopt means the rule must recognise no kind at all.
    const struct {
        const char* what;
        Bytes bytes;
        std::optional<PictureKind> kind;
    } cases[] = {
        {"png", Of("\x89PNG\r\n\x1a\nrest"), PictureKind::Png},
        {"png cut", Of("\x89PNG\r\n\x1a"), std::nullopt},
        {"jpeg", Of("\xFF\xD8\xFF\xE0"), PictureKind::Jpeg},
        {"jpeg without its third byte", Of("\xFF\xD8\x00"), std::nullopt},
        {"gif87a", Of("GIF87a...."), PictureKind::Gif},
        {"gif89a", Of("GIF89a...."), PictureKind::Gif},
        {"gif8 and text", Of("GIF8 is a word"), std::nullopt},
        {"webp lossy", Of("RIFF\x10\0\0\0WEBPVP8 ...."), PictureKind::Webp},
        {"webp lossless", Of("RIFF\x10\0\0\0WEBPVP8L...."), PictureKind::Webp},
        {"webp extended", Of("RIFF\x10\0\0\0WEBPVP8X...."), PictureKind::Webp},
        {"webp of an unknown chunk", Of("RIFF\x10\0\0\0WEBPVP9 ...."), std::nullopt},
        {"riff wave", Of("RIFF\x10\0\0\0WAVEfmt ...."), std::nullopt},
        {"avif major", Ftyp("avif", {"mif1"}), PictureKind::Avif},
        {"avis compatible", Ftyp("mif1", {"miaf", "avis"}), PictureKind::Avif},
        {"heic", Ftyp("heic", {"mif1", "heic"}), std::nullopt},
        {"ftyp larger than the body", Ftyp("avif", {}, 4000), std::nullopt},
        {"ftyp of a size not in brands", Ftyp("avif", {}, 18), std::nullopt},
        {"svg", Of("<svg xmlns='http://www.w3.org/2000/svg'/>"), PictureKind::Svg},
        {"svg after a bom, declaration, comment, doctype",
         Of("\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <html> -->\n<!DOCTYPE svg [ <!ENTITY a '>'> ]>\n<svg>"),
         PictureKind::Svg},
        {"svg element name longer", Of("<svgx>"), std::nullopt},
        {"svg after an html element", Of("<!DOCTYPE html><html><svg>"), std::nullopt},
        {"svg in an unclosed comment", Of("<!-- <svg>"), std::nullopt},
        {"svg past the first 4 KiB", Of(svgLate), std::nullopt},
        {"text", Of("hello <svg>"), std::nullopt},
        {"icon", Icon(10, 22, 32), PictureKind::Ico},
        {"icon whose image runs past the body", Icon(11, 22, 32), std::nullopt},
        {"icon whose image overlaps its directory", Icon(10, 21, 32), std::nullopt},
        {"icon of an empty image", Icon(0, 22, 32), std::nullopt},
        {"bmp", Bitmap(40, 54, 60), PictureKind::Bmp},
        {"bmp of a core header", Bitmap(12, 26, 30), PictureKind::Bmp},
        {"bmp of an unknown header", Bitmap(41, 55, 60), std::nullopt},
        {"bmp whose pixels start past the body", Bitmap(40, 60, 60), std::nullopt},
        {"bmp whose pixels start in its header", Bitmap(40, 53, 60), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOf(c.bytes), c.kind) << c.what;

    Bytes icon = Icon(10, 22, 32);
    // Zeroing the image count turns the icon accepted above into one with no image, which must be
    // refused.
    icon[4] = 0;  // no image
    EXPECT_EQ(KindOf(icon), std::nullopt);
}

TEST(PictureSniff, OnlyTheKindsAskedForAndTheBytesTheyNeed)
{
    const Bytes gif = Of("GIF89a....");
    // With the default set the same GIF gives no kind, so GIF is recognised only when it is asked
    // for.
    EXPECT_EQ(PictureKindOf(gif, gif.size(), DefaultPictureKinds), std::nullopt);
    EXPECT_EQ(PictureKindOf(gif, gif.size(), PictureKinds::Of(PictureKind::Gif)), PictureKind::Gif);
    EXPECT_EQ(SniffBytesFor(DefaultPictureKinds), 8u);
    EXPECT_EQ(SniffBytesFor(PictureKinds::All()), PictureSniffBytes);

    // Every picture of a kind starts with one of that kind's leading byte strings.
    const Bytes pictures[] = {Of("\x89PNG\r\n\x1a\n"), Of("\xFF\xD8\xFF"), gif, Ftyp("avif", {}),
                              Of("\n<svg>"), Of("\xEF\xBB\xBF<svg>"), Icon(10, 22, 32), Bitmap(40, 54, 60),
                              Of("RIFF\x10\0\0\0WEBPVP8 ....")};
    for (const Bytes& picture : pictures) {
        const auto kind = KindOf(picture);
        ASSERT_TRUE(kind);
        bool led = false;
        // A picture counts as led if any leading string of its kind is a prefix of it; a lead
        // longer than the picture never matches.
        for (const std::string_view lead : LeadingBytesOf(PictureKinds::Of(*kind)))
            led |= picture.size() >= lead.size() && std::memcmp(lead.data(), picture.data(), lead.size()) == 0;
        EXPECT_TRUE(led) << KindName(*kind);
    }
}

// What a body's first bytes, however few, still allow: exact in one direction,
// so that a compressed page can be passed over from its first literals.
TEST(PictureSniff, AKnownStartRulesOutOnlyWhatCannotFollow)
{
    const struct {
        std::string known;
        PictureKinds kinds;
        // could is whether CouldStartAs still allows one of kinds to follow bytes starting this
        // way. A false answer must hold for every continuation, while a true one may be loose.
        bool could;
    } cases[] = {
        {"", PictureKinds::All(), true},
        {"\xFF", PictureKinds::All(), true},
        {"\xFF", DefaultPictureKinds, false},
        {"\x89PN", DefaultPictureKinds, true},
        {"var x = 1;", PictureKinds::All(), false},
        {"<!DOC", PictureKinds::All(), true},
        {"<!DOCTYPE html>", PictureKinds::All(), true},  // an svg element may still follow
        {"<!DOCTYPE html>\n<html lang='en'>", PictureKinds::All(), false},
        {"<!DOCTYPE html>\n<html lang='en'>", PictureKinds::All().Without(PictureKind::Svg), false},
        {"<!-- a comment <html> -->\n<sv", PictureKinds::All(), true},
        {"<?xml version='1.0'?>\n<svg width='1'", PictureKinds::All(), true},
        {"<svgx", PictureKinds::All(), false},
        {"\xEF\xBB", PictureKinds::All(), true},
        {"{\"json\": 1}", PictureKinds::All(), false},
        {std::string(4096, ' '), PictureKinds::Of(PictureKind::Svg), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CouldStartAs(c.kinds, Of(c.known)), c.could) << c.known.substr(0, 40);
    // Whatever a picture's whole start is, every shorter part of it still could.
    for (const char* picture : {"<?xml version='1.0'?><!-- x --><!DOCTYPE svg><svg/>", "GIF89a", "\x89PNG\r\n\x1a\n"}) {
        const std::string whole(picture);
        // n runs from the empty prefix up to the whole string, both ends included.
        for (std::size_t n = 0; n <= whole.size(); ++n)
            EXPECT_TRUE(CouldStartAs(PictureKinds::All(), Of(whole.substr(0, n)))) << n << " of " << whole;
    }
}

TEST(PictureSniff, TheSamplesPicturesAreTheirKindAndTheNearMissesNone)
{
    // Skips the test when the sample has no pictures directory.
    if (!std::filesystem::is_directory(picturetest::KindsSample() / "pictures"))
        GTEST_SKIP() << "no picture sample";
    int pictures = 0;
    for (const auto& file : std::filesystem::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = file.path().filename().string();
        const Bytes bytes = picturetest::ReadAll(file.path());
        const auto kind = KindOf(bytes);
        // Files named as near misses must match no kind and are left out of the picture count.
        if (name.starts_with("nearmiss-")) {
            EXPECT_EQ(kind, std::nullopt) << name;
            continue;
        }
        ++pictures;
        ASSERT_TRUE(kind) << name;
        const std::string option(KindOption(*kind));
        // A file must be named after its kind's option, or after that option's first three
        // letters.
        EXPECT_TRUE(name.starts_with(option) || name.starts_with(option.substr(0, 3))) << name << " as " << option;
    }
    // Exactly 34 files outside the near misses must each be recognised.
    EXPECT_EQ(pictures, 34);
}

TEST(PictureKinds, NamesForTheCommandLine)
{
    EXPECT_EQ(ParsePictureKinds("all"), PictureKinds::All());
    // Duplicates collapse, and the text lists kinds in a fixed order rather than the order given.
    EXPECT_EQ(PictureKindsText(*ParsePictureKinds("bmp,png,jpeg,png")), "png,jpeg,bmp");
    // Refused: empty names, leading or trailing commas, capitals, unknown names, "all" mixed with
    // others, and spaces as separators.
    for (const char* bad : {"", "png,", ",png", "PNG", "jpg", "all,png", "png jpeg"})
        EXPECT_EQ(ParsePictureKinds(bad), std::nullopt) << bad;
    // The list of every known option parses back to the full set.
    EXPECT_EQ(ParsePictureKinds(KnownKindOptions()), PictureKinds::All());
}

} // namespace
