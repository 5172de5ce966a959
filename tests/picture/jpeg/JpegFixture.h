#pragma once
// Small JPEGs made in the test: every 8 x 8 block one flat level, so that
// each decoded pixel is known exactly (a block whose only coefficient is its
// DC decodes to 128 + DC / 8 with libjpeg's integer IDCT, and with 1 x 1
// sampling nothing is blurred across blocks). Baseline or progressive (a DC
// scan, an AC scan of each component saying every block ends at once, then
// as many empty DC refinement scans as asked), one to four components, extra
// segments after SOI, and a frame header that may claim another size.
// (Without the AC scans libjpeg would smooth the blocks into one another, as
// it does for a progressive picture cut before its AC data.)

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace jpegfixture {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

inline void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A segment: the marker, its length (counting itself), the payload.
inline Bytes Segment(unsigned char marker, const Bytes& payload)
{
    Bytes out{0xFF, marker};
    Put16(out, static_cast<unsigned>(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One IFD0 entry of an EXIF payload.
struct ExifEntry {
    unsigned tag = 0x0112;
    unsigned type = 3;  // SHORT
    std::uint32_t count = 1;
    unsigned value = 1;
};

// An APP1 payload: "Exif\0\0", a TIFF header in either byte order, IFD0 at
// ifdOffset (8: right after the header) with the entries; an offset past
// MaxIfdOffset is written as it is, with the directory right after the header.
constexpr std::uint32_t MaxIfdOffset = 1024;
inline Bytes ExifPayload(const std::vector<ExifEntry>& entries, bool bigEndian = false, std::uint32_t ifdOffset = 8)
{
    Bytes out;
    PutText(out, std::string_view("Exif\0\0", 6));
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    PutText(out, bigEndian ? "MM" : "II");
    put(42, 2);
    put(ifdOffset, 4);
    while (ifdOffset <= MaxIfdOffset && out.size() < 6 + std::size_t{ifdOffset})
        out.push_back(0);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const ExifEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        put(entry.value, 2);  // a SHORT sits in the first two of the four value bytes
        put(0, 2);
    }
    put(0, 4);  // no next directory
    return out;
}

inline Bytes ExifSegment(int orientation, bool bigEndian = false)
{
    return Segment(0xE1, ExifPayload({{0x0112, 3, 1, static_cast<unsigned>(orientation)}}, bigEndian));
}

// Adobe's APP14: version 100, no flags, the colour transform (0: none, 1:
// YCbCr, 2: YCCK).
inline Bytes AdobeSegment(unsigned char transform)
{
    Bytes payload;
    PutText(payload, "Adobe");
    Put16(payload, 100);
    Put16(payload, 0);
    Put16(payload, 0);
    payload.push_back(transform);
    return Segment(0xEE, payload);
}

// Entropy-coded bits, most significant first, with a 0x00 stuffed after each
// 0xFF and the last byte padded with ones.
class BitWriter {
public:
    void Put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<unsigned>(current_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8)
                Flush();
        }
    }
    Bytes Finish()
    {
        while (filled_ != 0)
            Put(1, 1);
        return std::move(out_);
    }

private:
    void Flush()
    {
        out_.push_back(static_cast<unsigned char>(current_));
        if (current_ == 0xFF)
            out_.push_back(0);
        current_ = 0;
        filled_ = 0;
    }
    Bytes out_;
    unsigned current_ = 0;
    int filled_ = 0;
};

struct FlatJpeg {
    int blocksWide = 1;
    int blocksHigh = 1;
    int components = 1;
    // The level every pixel of component c's block (bx, by) decodes to.
    std::function<int(int c, int bx, int by)> level = [](int, int, int) { return 128; };
    bool progressive = false;
    int refinementScans = 0;           // progressive: empty DC refinement scans after the others
    std::vector<Bytes> segments;       // put right after SOI
    std::optional<std::pair<unsigned, unsigned>> declaredSize;  // width, height in the frame header
};

// The DC difference as a category (its bit count) and those low bits, as
// JPEG codes it.
inline void PutDifference(BitWriter& bits, int difference)
{
    int category = 0;
    for (int magnitude = difference < 0 ? -difference : difference; magnitude != 0; magnitude >>= 1)
        ++category;
    bits.Put(static_cast<std::uint32_t>(category), 4);  // DC table: symbol k has the 4-bit code k
    if (category != 0)
        bits.Put(static_cast<std::uint32_t>(difference < 0 ? difference - 1 : difference), category);
}

inline Bytes Build(const FlatJpeg& picture)
{
    Bytes out{0xFF, 0xD8};
    for (const Bytes& segment : picture.segments)
        out.insert(out.end(), segment.begin(), segment.end());

    Bytes quant{0x00};  // 8-bit table 0, every step 1
    quant.insert(quant.end(), 64, 1);
    const Bytes dqt = Segment(0xDB, quant);
    out.insert(out.end(), dqt.begin(), dqt.end());

    Bytes frame{8};
    const unsigned width = picture.declaredSize ? picture.declaredSize->first : unsigned(picture.blocksWide) * 8;
    const unsigned height = picture.declaredSize ? picture.declaredSize->second : unsigned(picture.blocksHigh) * 8;
    Put16(frame, height);
    Put16(frame, width);
    frame.push_back(static_cast<unsigned char>(picture.components));
    for (int c = 0; c < picture.components; ++c)
        frame.insert(frame.end(), {static_cast<unsigned char>(c + 1), 0x11, 0});
    const Bytes sof = Segment(picture.progressive ? 0xC2 : 0xC0, frame);
    out.insert(out.end(), sof.begin(), sof.end());

    // DC table 0: twelve 4-bit codes for categories 0 to 11; AC table 0: one
    // 1-bit code, end of block.
    Bytes tables{0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned char symbol = 0; symbol < 12; ++symbol)
        tables.push_back(symbol);
    tables.insert(tables.end(), {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    const Bytes dht = Segment(0xC4, tables);
    out.insert(out.end(), dht.begin(), dht.end());

    // The scan header: all components, then spectral range and approximation.
    const auto scanHeader = [&](unsigned char end, unsigned char approximation) {
        Bytes header{static_cast<unsigned char>(picture.components)};
        for (int c = 0; c < picture.components; ++c)
            header.insert(header.end(), {static_cast<unsigned char>(c + 1), 0x00});
        header.insert(header.end(), {0, end, approximation});
        return Segment(0xDA, header);
    };
    // Progressive: the DC scan keeps all but the lowest bit (DC levels are
    // multiples of 8, so nothing is lost), as a refinement scan would add it.
    const Bytes sos = picture.progressive ? scanHeader(0, 0x01) : scanHeader(63, 0x00);
    out.insert(out.end(), sos.begin(), sos.end());
    BitWriter bits;
    std::vector<int> previous(static_cast<std::size_t>(picture.components), 0);
    for (int by = 0; by < picture.blocksHigh; ++by) {
        for (int bx = 0; bx < picture.blocksWide; ++bx) {
            for (int c = 0; c < picture.components; ++c) {
                int dc = 8 * (picture.level(c, bx, by) - 128);
                if (picture.progressive)
                    dc /= 2;
                PutDifference(bits, dc - previous[static_cast<std::size_t>(c)]);
                previous[static_cast<std::size_t>(c)] = dc;
                if (!picture.progressive)
                    bits.Put(0, 1);  // end of block
            }
        }
    }
    const Bytes data = bits.Finish();
    out.insert(out.end(), data.begin(), data.end());
    for (int c = 0; picture.progressive && c < picture.components; ++c) {
        // One component, coefficients 1 to 63: each block one end-of-band code.
        const Bytes header = Segment(0xDA, {1, static_cast<unsigned char>(c + 1), 0x00, 1, 63, 0});
        out.insert(out.end(), header.begin(), header.end());
        BitWriter ends;
        for (int block = 0; block < picture.blocksWide * picture.blocksHigh; ++block)
            ends.Put(0, 1);
        const Bytes acData = ends.Finish();
        out.insert(out.end(), acData.begin(), acData.end());
    }
    const Bytes refinement = scanHeader(0, 0x10);
    for (int i = 0; i < picture.refinementScans; ++i)
        out.insert(out.end(), refinement.begin(), refinement.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace jpegfixture
