#pragma once
// Chromium writes its records (the response record of a cached response, the
// Simple Cache index) as pickles: a header whose first u32 is the size of the
// payload that follows, then fields in order, little-endian, each starting on
// a 4-byte boundary; a string or byte run is a u32 length, the bytes, then
// padding to 4. Every read here is checked against the payload's end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The payload of a pickle with a header of headerBytes (4, or 8 when a CRC
// follows the size): no value when the bytes are shorter than the header or
// than the size it states. Bytes past the payload are ignored.
std::optional<std::span<const unsigned char>> PicklePayload(std::span<const unsigned char> pickle,
                                                            std::size_t headerBytes);

class PickleReader {
public:
    explicit PickleReader(std::span<const unsigned char> payload) : rest_(payload) {}

    // Each read gives no value, and leaves the reader where it was, when the
    // field does not fit in what is left.
    std::optional<std::uint32_t> U32();
    std::optional<std::uint64_t> U64();
    std::optional<std::int64_t> I64();
    // n bytes, then the padding to 4 (which may be cut by the payload's end).
    std::optional<std::span<const unsigned char>> Bytes(std::size_t n);
    // A u32 length and that many bytes.
    std::optional<std::string_view> String();

    std::size_t Remaining() const { return rest_.size(); }

private:
    std::span<const unsigned char> rest_;
};
