#include "ReferenceDecode.h"

#include "PictureCanvas.h"
#include "PictureEntry.h"
#include "PicturePreview.h"

namespace gallerybench {

DecodeTally DecodeEachFully(const std::vector<ImageRecord>& records)
{
    DecodeTally tally;
    for (const ImageRecord& record : records) {
        // The fixture is a browser's cache: the preview reads a record's
        // decoded body, as RecordPreview does.
        const auto bytes = RecordBodyBytes(record, MaxDecodedBodyBytes);
        PictureCanvas canvas;
        if (bytes && DecodePicture(record.Picture, *bytes, canvas))
            ++tally.decoded;
        else
            ++tally.failed;
    }
    return tally;
}

} // namespace gallerybench
