#include "EntryPreview.h"

#include "BufferedEntryFile.h"
#include "ContentDecoding.h"
#include "modPNG.h"
#include "PictureEntry.h"
#include "PicturePreview.h"
#include "PictureSniff.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace cli {
namespace {

// PNG data from a range of an open file, handed to libpng in the pieces it
// asks for. Small reads (chunk headers) come from a buffer refilled in
// blocks, so that a picture costs about as many reads as a plain file does.
class RangeSource final : public modPNG::PngSource {
public:
    RangeSource(const ByteSource& file, std::uint64_t offset, std::uint64_t length)
        : file_(file), next_(offset), left_(length)
    {
    }

    std::ptrdiff_t Read(void* buffer, std::size_t size) override
    {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (start_ == end_) {
                // A large read goes straight to the caller's buffer.
                const std::size_t wanted = size - done;
                if (wanted >= bytes_.size())
                    return ReadDirect(out + done, wanted, done);
                if (!Refill())
                    return -1;
                if (start_ == end_)
                    break;  // the range's end
            }
            const std::size_t n = std::min(size - done, end_ - start_);
            std::memcpy(out + done, bytes_.data() + start_, n);
            start_ += n;
            done += n;
        }
        return static_cast<std::ptrdiff_t>(done);
    }

private:
    std::ptrdiff_t ReadDirect(unsigned char* out, std::size_t wanted, std::size_t done)
    {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left_));
        if (n > 0 && !file_.ReadAt(next_, out, n))
            return -1;
        next_ += n;
        left_ -= n;
        return static_cast<std::ptrdiff_t>(done + n);
    }

    bool Refill()
    {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.size(), left_));
        if (n > 0 && !file_.ReadAt(next_, bytes_.data(), n))
            return false;
        next_ += n;
        left_ -= n;
        start_ = 0;
        end_ = n;
        return true;
    }

    const ByteSource& file_;
    std::uint64_t next_;
    std::uint64_t left_;
    std::array<unsigned char, 16 * 1024> bytes_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

bool PreviewRange(const ByteSource& file, std::uint64_t offset, std::uint64_t length, platform::PictureBox& box)
{
    RangeSource source(file, offset, length);
    return modPNG::LoadPngPreviewFrom(source, box);
}

// The picture of any kind in a range of the file: a PNG streamed from its
// place, any other kind read into memory first.
bool PreviewPicture(const ByteSource& file, std::uint64_t offset, std::uint64_t length, platform::PictureBox& box,
                    std::string* why)
{
    std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(length, PictureSniffBytes)));
    if (!file.ReadAt(offset, head.data(), head.size()))
        return false;
    const auto kind = PictureKindOf(head, length);
    if (!kind || !PictureDecoderLoaded(*kind, why))
        return false;
    if (*kind == PictureKind::Png)
        return PreviewRange(file, offset, length, box);
    if (length > MaxPictureFileBytes)
        return false;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.ReadAt(offset, bytes.data(), bytes.size()) && LoadPicturePreviewFromMemory(bytes, box, why);
}

} // namespace

bool PreviewFileOrEntry(const std::string& path, platform::PictureBox& box, std::string* why)
{
    if (why)
        why->clear();
    std::uint64_t size = 0;
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, platform::LinkPolicy::Follow, nullptr, &size);
    const BufferedEntryFile file(std::move(fd), size);
    if (!file.IsOpen())
        return false;
    if (PreviewPicture(file, 0, file.Size(), box, why))
        return true;
    // A picture whose decoder is missing is not read again as an entry.
    if (why && !why->empty())
        return false;

    for (const CacheKind kind : {CacheKind::Firefox, CacheKind::Chromium}) {
        const auto entry = ReadBrowserCacheEntry(kind, file);
        if (!entry)
            continue;
        const auto encoding = ContentDecoding::EncodingOf(entry->contentEncoding);
        if (encoding == ContentDecoding::Encoding::Identity && entry->bodyLength <= MaxDecodedBodyBytes)
            return PreviewPicture(file, entry->bodyOffset, entry->bodyLength, box, why);
        if (const auto body = EntryBody(*entry, file, MaxDecodedBodyBytes))
            return LoadPicturePreviewFromMemory(*body, box, why);
        // Not decodable as this kind's: perhaps as the other's.
    }
    return false;
}

} // namespace cli
