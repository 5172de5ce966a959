#pragma once
// The body of a resource in Chromium's SQLite cache: rows of the `blobs`
// table, each holding the bytes of [start, end) of the body, taken in start
// order up to the resource's body_end.
//
// The rows come from the browser's files, so none is trusted: the body ends
// (Cut()) at the first gap or overlap, at a row whose blob size disagrees
// with its range, and where the blobs end when body_end says more. Only the
// ranges asked for are read, through a BlobReader, never a whole body.

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One row of `blobs` as read, without its bytes.
struct BodyBlob {
    std::int64_t rowid = 0;  // the row whose blob holds the bytes
    std::int64_t start = 0;  // the part of the body the row claims: [start, end)
    std::int64_t end = 0;
    std::int64_t bytes = -1;  // the size of its blob; -1 when the row holds no blob or no integer range
};

// Where the bytes of a blob are read from: SQLite for the cache, memory for fuzzing.
class BlobReader {
public:
    virtual ~BlobReader() = default;
    // Reads exactly n bytes at offset of the blob of row rowid; false when it cannot.
    virtual bool ReadBlob(std::int64_t rowid, std::uint64_t offset, void* buffer, std::size_t n) const = 0;
};

class BlobByteSource final : public ByteSource {
public:
    // bodyEnd is the resource's body_end: a negative one gives an empty, cut
    // body. reader must outlive the source.
    BlobByteSource(const BlobReader& reader, std::int64_t bodyEnd);

    // Takes the resource's next row, in start order, before any read. Rows
    // past body_end or past damage are dropped: memory stays within what the
    // body needs.
    void Add(const BodyBlob& blob);

    std::uint64_t Size() const override;
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

    // True when the body is shorter than body_end says.
    bool Cut() const { return bodyEnd_ < 0 || covered_ < static_cast<std::uint64_t>(bodyEnd_); }

private:
    struct Piece {
        std::uint64_t begin = 0;  // [begin, end) of the body
        std::uint64_t end = 0;
        std::int64_t rowid = 0;
    };

    const BlobReader& reader_;
    std::int64_t bodyEnd_;
    std::vector<Piece> pieces_;  // contiguous from 0
    std::uint64_t covered_ = 0;  // pieces_.back().end, 0 when none
    bool damaged_ = false;       // a row broke the run: later ones are not taken
};
