#pragma once
// A record of the image table as the preview and the properties see it,
// whichever cache and kind of picture it came from: the window and the
// command-line tool both show it through here.

#include "MAinModule.h"
#include "PictureFacts.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class PictureBox;
}

// Shows the record's picture in the box, one screen pixel per picture pixel:
// a Wine cache's file as the file preview reads it (a PNG streamed, as ever),
// a browser's entry from its decoded body. False, with the box as it was,
// when it cannot be read or decoded; *why then names the package to install
// when the picture's decoder is missing, and is empty otherwise.
bool PreviewRecord(const ImageRecord& record, platform::PictureBox& box, std::string* why = nullptr);

// The record's picture whole, as the preview reads it: a Wine cache's file
// (ReadPictureFile), a browser's entry's decoded body (RecordBodyBytes, at
// most MaxDecodedBodyBytes). No value when it cannot be read now (the file or
// entry is gone or changed, or past those limits); *why then says why when
// the entry's reader can tell, and is emptied otherwise.
std::optional<std::vector<unsigned char>> RecordPictureBytes(const ImageRecord& record, std::string* why = nullptr);

// What the picture's headers say (kind, size, frames); no value when it
// cannot be read or is no picture.
std::optional<PictureFacts> RecordPictureFacts(const ImageRecord& record);

// The line Properties shows (PictureLine of its facts).
std::string RecordPictureLine(const ImageRecord& record);
