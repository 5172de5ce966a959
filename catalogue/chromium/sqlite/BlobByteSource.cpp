#include "BlobByteSource.h"

#include <algorithm>

BlobByteSource::BlobByteSource(const BlobReader& reader, std::int64_t bodyEnd) : reader_(reader), bodyEnd_(bodyEnd) {}

void BlobByteSource::Add(const BodyBlob& blob)
{
    if (damaged_ || bodyEnd_ < 0 || covered_ >= static_cast<std::uint64_t>(bodyEnd_))
        return;
    // Before the run's end is an overlap, after it a gap; a blob whose size
    // is not its range's may belong to another layout: all end the body here.
    if (blob.start < 0 || static_cast<std::uint64_t>(blob.start) != covered_ || blob.end < blob.start ||
        blob.bytes != blob.end - blob.start) {
        damaged_ = true;
        return;
    }
    if (blob.end == blob.start)
        return;  // an empty blob adds nothing
    pieces_.push_back({covered_, static_cast<std::uint64_t>(blob.end), blob.rowid});
    covered_ = static_cast<std::uint64_t>(blob.end);
}

std::uint64_t BlobByteSource::Size() const
{
    if (bodyEnd_ < 0)
        return 0;
    return std::min(covered_, static_cast<std::uint64_t>(bodyEnd_));
}

bool BlobByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (!Holds(offset, n))
        return false;
    // The first piece that ends after offset; pieces are contiguous, so the
    // following ones hold the rest of the range.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](std::uint64_t at, const Piece& p) { return at < p.end; });
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        if (piece == pieces_.end())
            return false;
        const std::uint64_t take = std::min<std::uint64_t>(n, piece->end - offset);
        if (!reader_.ReadBlob(piece->rowid, offset - piece->begin, out, static_cast<std::size_t>(take)))
            return false;
        offset += take;
        out += take;
        n -= static_cast<std::size_t>(take);
        ++piece;
    }
    return true;
}
