/*
 * Reads Chromium pickles. PicklePayload checks the header's size field and trims the bytes to the
 * payload. A PickleReader then consumes fields in order from rest_, and each field is rounded up
 * to 4 bytes. U32, U64 and I64 all go through Bytes, so one bounds check covers every read.
 */
#include "PickleReader.h"

#include "ByteOrder.h"

std::optional<std::span<const unsigned char>> PicklePayload(std::span<const unsigned char> pickle,
                                                            std::size_t headerBytes)
{
    // The size field itself takes 4 bytes, so a smaller header cannot hold it.
    if (headerBytes < 4 || pickle.size() < headerBytes)
        return std::nullopt;
    const std::uint64_t size = platform::LoadLe32(pickle.data());
    // The subtraction cannot wrap because pickle.size() >= headerBytes has already been checked.
    if (size > pickle.size() - headerBytes)
        return std::nullopt;
    return pickle.subspan(headerBytes, static_cast<std::size_t>(size));
}

std::optional<std::span<const unsigned char>> PickleReader::Bytes(std::size_t n)
{
    if (n > rest_.size())
        return std::nullopt;
    const auto bytes = rest_.first(n);
    // Example: n = 5 gives padded = 8. If only 6 bytes remain, rest_ becomes empty instead of
    // failing, since padding may be cut by the end.
    const std::size_t padded = n + (4 - n % 4) % 4;  // n <= size, so no overflow
    rest_ = rest_.subspan(padded < rest_.size() ? padded : rest_.size());
    return bytes;
}

std::optional<std::uint32_t> PickleReader::U32()
{
    const auto bytes = Bytes(4);
    if (!bytes)
        return std::nullopt;
    return platform::LoadLe32(bytes->data());
}

std::optional<std::uint64_t> PickleReader::U64()
{
    const auto bytes = Bytes(8);
    if (!bytes)
        return std::nullopt;
    return platform::LoadLe64(bytes->data());
}

std::optional<std::int64_t> PickleReader::I64()
{
    const auto value = U64();
    if (!value)
        return std::nullopt;
    return static_cast<std::int64_t>(*value);  // two's complement, defined since C++20
}

std::optional<std::string_view> PickleReader::String()
{
    // A length that fits but bytes that do not would otherwise leave the reader past the length
    // word. Restoring rest_ keeps the rule that a failed read moves nothing.
    const auto saved = rest_;
    const auto length = U32();
    const auto bytes = length ? Bytes(*length) : std::nullopt;
    if (!bytes) {
        rest_ = saved;
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}
