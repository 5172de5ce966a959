#include "RecordPreview.h"

#include "PicturePreview.h"
#include "PictureEntry.h"

std::optional<std::vector<unsigned char>> RecordPictureBytes(const ImageRecord& record, std::string* why)
{
    if (why)
        why->clear();
    if (record.Kind == CacheKind::Wine)
        return ReadPictureFile(record.FullPath);
    return RecordBodyBytes(record, MaxDecodedBodyBytes, why);
}

bool PreviewRecord(const ImageRecord& record, platform::PictureBox& box, std::string* why)
{
    if (why)
        why->clear();
    if (record.Kind == CacheKind::Wine)
        return LoadPicturePreview(record.FullPath, box, platform::LinkPolicy::NoFollow, why);
    const auto body = RecordPictureBytes(record);
    return body && LoadPicturePreviewFromMemory(*body, box, why);
}

std::optional<PictureFacts> RecordPictureFacts(const ImageRecord& record)
{
    const auto bytes = RecordPictureBytes(record);
    return bytes ? ReadPictureFacts(*bytes) : std::nullopt;
}

std::string RecordPictureLine(const ImageRecord& record)
{
    return PictureLine(RecordPictureFacts(record), record.Picture);
}
