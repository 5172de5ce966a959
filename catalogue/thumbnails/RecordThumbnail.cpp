#include "RecordThumbnail.h"

#include "AsciiText.h"
#include "RecordPreview.h"

namespace {

// The tooltip's line when the bytes are not there: the entry reader's why,
// as a sentence, when it tells one.
std::string UnreadableReason(std::string why)
{
    if (why.empty())
        return "It cannot be read from the cache now";
    why.front() = platform::AsciiUpper(why.front());
    return why;
}

} // namespace

ThumbnailOutcome MakeRecordThumbnail(const ImageRecord& record, std::int32_t box)
{
    std::string why;
    const auto bytes = RecordPictureBytes(record, &why);
    if (!bytes) {
        ThumbnailOutcome outcome;
        outcome.kind = record.Picture;
        outcome.failure = ThumbnailFailure::Unreadable;
        outcome.reason = UnreadableReason(std::move(why));
        return outcome;
    }
    return MakeThumbnail(*bytes, box);
}
