/*
 * Decodes each record's picture once at full size into a fresh canvas, counting a failure when its
 * bytes can't be read or DecodePicture reports false.
 */
#include "ReferenceDecode.h"

#include "PictureCanvas.h"
#include "PicturePreview.h"
#include "RecordPreview.h"

namespace gallerybench {

DecodeTally DecodeEachFully(const std::vector<ImageRecord>& records)
{
    DecodeTally tally;
    for (const ImageRecord& record : records) {
        const auto bytes = RecordPictureBytes(record);
        PictureCanvas canvas;
        if (bytes && DecodePicture(record.Picture, *bytes, canvas))
            ++tally.decoded;
        else
            ++tally.failed;
    }
    return tally;
}

} // namespace gallerybench
