#include "RecordPreview.h"

#include "PicturePreview.h"
#include "PictureEntry.h"

#include <vector>

namespace {

std::optional<std::vector<unsigned char>> PictureBytes(const ImageRecord& record)
{
    if (record.Kind == CacheKind::Wine)
        return ReadPictureFile(record.FullPath);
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

std::string RecordPictureLine(const ImageRecord& record)
{
    if (const auto facts = RecordPictureFacts(record))
        return DescribePicture(*facts);
    return "Picture: " + std::string(KindName(record.Picture)) + ", its size cannot be read";
}
