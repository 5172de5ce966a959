#pragma once
// A picture of any kind, told by its content, decoded for the preview box or
// described from its headers.

#include "PictureCanvas.h"
#include "PictureFacts.h"
#include "PictureKind.h"
#include "RegularFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class PictureBox;
}

// The largest file of a kind other than PNG that the preview reads (PNG is
// streamed): as much as the preview's bitmap may take.
inline constexpr std::uint64_t MaxPictureFileBytes = static_cast<std::uint64_t>(MaxPreviewBitmapBytes);

// The whole file, opened as the preview opens one (a regular file only,
// never waited on); no value when it cannot be read, is larger than
// MaxPictureFileBytes, or changes size while it is read.
std::optional<std::vector<unsigned char>> ReadPictureFile(const std::string& path,
                                                          platform::LinkPolicy links = platform::LinkPolicy::NoFollow);

// Loads, once for the process, the library that decodes kind; false, with
// *why naming the Debian package to install, when it cannot be loaded. True
// for the kinds read by code of our own.
bool PictureDecoderLoaded(PictureKind kind, std::string* why = nullptr);

// Decodes the first frame of the kind's picture in bytes into canvas; false
// when it is damaged, past the preview's budget or its decoder cannot be
// loaded.
bool DecodePicture(PictureKind kind, std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Shows the picture in bytes, of the kind its content says, in the box at
// one screen pixel per picture pixel. False, with the box untouched, when it
// is no picture, is damaged, is past the budget, or its kind's decoder cannot
// be loaded (then *why names the package to install; otherwise *why is
// emptied).
bool LoadPicturePreviewFromMemory(std::span<const unsigned char> bytes, platform::PictureBox& box,
                                  std::string* why = nullptr);

// The same for a file, opened as the PNG preview opens one (a regular file
// only, never waited on): a PNG streamed from it as ever, any other kind read
// whole first (at most MaxPictureFileBytes).
bool LoadPicturePreview(const std::string& path, platform::PictureBox& box,
                        platform::LinkPolicy links = platform::LinkPolicy::NoFollow, std::string* why = nullptr);

// The kind, shown size and frames of the picture in bytes, told by its
// content; no value when it is no picture or its headers cannot be read.
std::optional<PictureFacts> ReadPictureFacts(std::span<const unsigned char> bytes);

// What a failed preview tells the user: "There is error loading the Preview
// file", and under it why, when there is a why (the package to install).
std::string PreviewErrorText(const std::string& why);
