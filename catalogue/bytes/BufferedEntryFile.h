#pragma once
// An entry file of a browser's cache as the search reads it: its first and
// last KiB (the whole of a small file) read at once when it is opened, so
// that the reader's look at the header, the key, the metadata or response
// record at the end and the body's first bytes costs one or two reads
// instead of five or six. Ranges elsewhere are read from the file.

#include "ByteSource.h"
#include "UniqueFd.h"

#include <array>
#include <cstddef>
#include <cstdint>

class BufferedEntryFile final : public ByteSource {
public:
    // Files up to this size are read whole; of larger ones, this many bytes
    // split between the start and the end.
    static constexpr std::size_t BufferBytes = 16 * 1024;

    // Takes over an open regular file (an empty descriptor gives an empty source).
    explicit BufferedEntryFile(platform::UniqueFd fd);
    // The same, of a file whose size was taken when it was opened.
    BufferedEntryFile(platform::UniqueFd fd, std::uint64_t size);
    bool IsOpen() const { return file_.IsOpen(); }
    std::uint64_t Size() const override { return file_.Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    void ReadEdges();

    FileByteSource file_;
    // bytes_[0, headBytes_) holds the file's start; bytes_[headBytes_,
    // headBytes_ + tailBytes_) its end, from tailStart_. Either may be empty
    // when its read failed (the file shrank): those ranges go to the file.
    std::array<unsigned char, BufferBytes> bytes_;
    std::size_t headBytes_ = 0;
    std::size_t tailBytes_ = 0;
    std::uint64_t tailStart_ = 0;
};
