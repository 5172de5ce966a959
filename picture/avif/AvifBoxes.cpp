#include "AvifBoxes.h"

#include "ByteOrder.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t kBoxHeaderBytes = 8;
constexpr std::size_t kLargeSizeBytes = 8;   // after the header when the 32-bit size is 1
constexpr std::size_t kFullBoxBytes = 4;     // version and flags
constexpr std::size_t kIlocSizesBytes = 2;   // offset, length, base offset and index sizes

using platform::Be16;
using platform::Be32;
using platform::Be64;

// One box: its type and its body (what follows its header, to its end).
struct Box {
    char type[4];
    Bytes body;
};

// The boxes of bytes, one after another, each checked against the end.
class Boxes {
public:
    explicit Boxes(Bytes bytes) : rest_(bytes) {}

    // The next box; no value at the end. Damaged() tells an end that came
    // early: a size past the end or smaller than its header.
    std::optional<Box> Next()
    {
        if (rest_.empty())
            return std::nullopt;
        if (rest_.size() < kBoxHeaderBytes)
            return Fail();
        std::uint64_t size = Be32(rest_, 0);
        std::size_t header = kBoxHeaderBytes;
        if (size == 1) {
            if (rest_.size() < kBoxHeaderBytes + kLargeSizeBytes)
                return Fail();
            size = Be64(rest_, kBoxHeaderBytes);
            header += kLargeSizeBytes;
        } else if (size == 0) {
            size = rest_.size();  // to the end of its parent
        }
        if (size < header || size > rest_.size())
            return Fail();
        Box box{};
        std::memcpy(box.type, rest_.data() + 4, sizeof box.type);
        box.body = rest_.subspan(header, static_cast<std::size_t>(size) - header);
        rest_ = rest_.subspan(static_cast<std::size_t>(size));
        return box;
    }

    bool Damaged() const { return damaged_; }

private:
    std::optional<Box> Fail()
    {
        damaged_ = true;
        rest_ = {};
        return std::nullopt;
    }

    Bytes rest_;
    bool damaged_ = false;
};

bool Is(const Box& box, const char* type) { return std::memcmp(box.type, type, sizeof box.type) == 0; }

// A full box's entry count: 16 bits at offset, or 32 when wide. No value when
// the body is too short to hold it.
std::optional<std::uint32_t> Count(Bytes body, std::size_t offset, bool wide)
{
    if (body.size() < offset + (wide ? 4 : 2))
        return std::nullopt;
    return wide ? Be32(body, offset) : Be16(body, offset);
}

// How many references the reference boxes of an iref body hold, or no value
// when it is damaged.
std::optional<std::uint64_t> References(Bytes body)
{
    if (body.size() < kFullBoxBytes)
        return std::nullopt;
    const bool wideIds = body[0] != 0;  // version 1: 32-bit item IDs
    const std::size_t countAt = wideIds ? 4 : 2;
    std::uint64_t total = 0;
    Boxes boxes(body.subspan(kFullBoxBytes));
    while (const auto box = boxes.Next()) {
        const auto count = Count(box->body, countAt, false);
        if (!count)
            return std::nullopt;
        total += *count;
    }
    if (boxes.Damaged())
        return std::nullopt;
    return total;
}

bool AtMost(std::optional<std::uint64_t> count, std::uint64_t limit) { return count && *count <= limit; }

// True when every item box of a meta body is whole and holds no more entries
// than its limit.
bool MetaWithinLimits(Bytes meta)
{
    if (meta.size() < kFullBoxBytes)
        return false;
    Boxes boxes(meta.subspan(kFullBoxBytes));
    while (const auto box = boxes.Next()) {
        const Bytes body = box->body;
        const std::uint8_t version = body.empty() ? 0 : body[0];
        bool within = true;
        if (Is(*box, "iinf")) {
            within = AtMost(Count(body, kFullBoxBytes, version != 0), MaxAvifItems);
        } else if (Is(*box, "iloc")) {
            within = AtMost(Count(body, kFullBoxBytes + kIlocSizesBytes, version >= 2), MaxAvifItems);
        } else if (Is(*box, "iref")) {
            within = AtMost(References(body), 2 * std::uint64_t{MaxAvifItems});
        } else if (Is(*box, "iprp")) {
            Boxes properties(body);
            while (const auto inner = properties.Next()) {
                if (Is(*inner, "ipma") && !AtMost(Count(inner->body, kFullBoxBytes, true), MaxAvifItems))
                    return false;
            }
            within = !properties.Damaged();
        }
        if (!within)
            return false;
    }
    return !boxes.Damaged();
}

} // namespace

bool AvifItemsWithinLimits(Bytes bytes)
{
    Boxes boxes(bytes);
    while (const auto box = boxes.Next()) {
        if (!Is(*box, "meta"))
            continue;
        if (!MetaWithinLimits(box->body))
            return false;
    }
    return !boxes.Damaged();
}
