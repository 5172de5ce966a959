#include "JpegMarkers.h"

#include "ByteOrder.h"

#include "ExifOrientation.h"

namespace {

using Bytes = std::span<const unsigned char>;

constexpr unsigned char MarkerPrefix = 0xFF;
constexpr unsigned char SOI = 0xD8;
constexpr unsigned char EOI = 0xD9;
constexpr unsigned char SOS = 0xDA;
constexpr unsigned char APP1 = 0xE1;
constexpr unsigned char TEM = 0x01;
constexpr unsigned char RST0 = 0xD0;
constexpr unsigned char RST7 = 0xD7;
// SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
constexpr unsigned char SOF0 = 0xC0;
constexpr unsigned char SOF15 = 0xCF;
constexpr unsigned char DHT = 0xC4;
constexpr unsigned char JPG = 0xC8;
constexpr unsigned char DAC = 0xCC;
// Precision, height, width, component count.
constexpr std::size_t FrameHeaderBytes = 6;

bool IsFrameHeader(unsigned char marker)
{
    return marker >= SOF0 && marker <= SOF15 && marker != DHT && marker != JPG && marker != DAC;
}

// The marker at or after pos, as libjpeg finds it: bytes up to a 0xFF are
// passed over, then fill bytes; 0xFF 0x00 is not a marker. pos is left after
// the marker. No value at the end of the data.
std::optional<unsigned char> NextMarker(Bytes bytes, std::size_t& pos)
{
    while (pos < bytes.size()) {
        if (bytes[pos++] != MarkerPrefix)
            continue;
        while (pos < bytes.size() && bytes[pos] == MarkerPrefix)
            ++pos;
        if (pos == bytes.size())
            break;
        const unsigned char marker = bytes[pos++];
        if (marker != 0)
            return marker;
    }
    return std::nullopt;
}

} // namespace

std::optional<JpegHeaders> ReadJpegHeaders(Bytes bytes)
{
    if (bytes.size() < 2 || bytes[0] != MarkerPrefix || bytes[1] != SOI)
        return std::nullopt;
    JpegHeaders headers;
    bool sawFrame = false;
    bool sawExif = false;
    std::size_t pos = 2;
    while (const std::optional<unsigned char> marker = NextMarker(bytes, pos)) {
        // Markers without a length: restart markers and TEM are passed over,
        // a second SOI or an EOI before any scan ends the walk.
        if ((*marker >= RST0 && *marker <= RST7) || *marker == TEM)
            continue;
        if (*marker == SOI || *marker == EOI)
            return std::nullopt;
        // Every other segment: its length counts its own two bytes.
        if (bytes.size() - pos < 2)
            return std::nullopt;
        const std::uint32_t length = platform::Be16(bytes, pos);
        if (length < 2 || length > bytes.size() - pos)
            return std::nullopt;
        const Bytes payload = bytes.subspan(pos + 2, length - 2);
        pos += length;

        if (IsFrameHeader(*marker)) {
            if (sawFrame || payload.size() < FrameHeaderBytes)
                return std::nullopt;
            headers.storedHeight = platform::Be16(payload, 1);
            headers.storedWidth = platform::Be16(payload, 3);
            if (headers.storedWidth == 0 || headers.storedHeight == 0)
                return std::nullopt;
            sawFrame = true;
        } else if (*marker == APP1 && !sawExif) {
            // The first EXIF segment gives the orientation; XMP and others
            // are passed over.
            if (const std::optional<int> orientation = ExifOrientationOf(payload)) {
                headers.orientation = *orientation;
                sawExif = true;
            }
        } else if (*marker == SOS) {
            if (!sawFrame)
                return std::nullopt;
            headers.scanData = pos;
            return headers;
        }
    }
    return std::nullopt;
}

std::size_t EndOfWholeSegments(Bytes bytes, std::size_t scanData)
{
    std::size_t pos = scanData;
    while (pos < bytes.size()) {
        // Coded data, then the next marker; stuffed zeros and restart
        // markers are part of the data.
        const std::optional<unsigned char> marker = NextMarker(bytes, pos);
        if (!marker || *marker == EOI)
            break;
        if ((*marker >= RST0 && *marker <= RST7) || *marker == TEM)
            continue;
        const std::size_t markerStart = pos - 2;
        if (bytes.size() - pos < 2)
            return markerStart;
        const std::uint32_t length = platform::Be16(bytes, pos);
        if (length > bytes.size() - pos)
            return markerStart;
        pos += length < 2 ? 2 : length;  // a short length is libjpeg's to refuse
    }
    return bytes.size();
}
