#include "RecordPreview.h"

#include "PicturePreview.h"
#include "PictureEntry.h"
#include "RegularFile.h"

#include <new>
#include <vector>

namespace {

// The bytes of a Wine cache's file, at most limit of them.
std::optional<std::vector<unsigned char>> FileBytes(const std::string& path, std::uint64_t limit)
{
    std::uint64_t size = 0;
    const platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, platform::LinkPolicy::NoFollow, nullptr, &size);
    if (!fd || size > limit)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const ssize_t got = platform::ReadFull(fd.get(), bytes.data(), bytes.size());
    if (got < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

std::optional<std::vector<unsigned char>> PictureBytes(const ImageRecord& record)
{
    if (record.Kind == CacheKind::Wine)
        return FileBytes(record.FullPath, MaxPictureFileBytes);
    return RecordBodyBytes(record, MaxDecodedBodyBytes);
}

} // namespace

bool PreviewRecord(const ImageRecord& record, platform::PictureBox& box, std::string* why)
{
    if (why)
        why->clear();
    if (record.Kind == CacheKind::Wine)
        return LoadPicturePreview(record.FullPath, box, platform::LinkPolicy::NoFollow, why);
    const auto body = RecordBodyBytes(record, MaxDecodedBodyBytes);
    return body && LoadPicturePreviewFromMemory(*body, box, why);
}

std::optional<PictureFacts> RecordPictureFacts(const ImageRecord& record)
{
    const auto bytes = PictureBytes(record);
    return bytes ? ReadPictureFacts(*bytes) : std::nullopt;
}
