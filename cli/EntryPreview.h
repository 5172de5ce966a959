#pragma once
// The preview of a file the user names: a picture file of any kind, or an
// entry file of a Firefox or Chromium cache that holds one.

#include <string>

namespace platform {
class PictureBox;
}

namespace cli {

// Opens the file once (a link is followed: the user named it). A file that
// starts as a picture of some kind does is previewed as one, from its first
// byte: a Firefox entry holding an unencoded picture starts with it.
// Otherwise, or when that fails, the file is read as a cache entry: an
// unencoded body is previewed from its place in the file, an encoded one once
// decoded in memory. False, with the box as it was, when neither gives a
// picture; *why then names the package to install when the picture's decoder
// is missing.
bool PreviewFileOrEntry(const std::string& path, platform::PictureBox& box, std::string* why = nullptr);

} // namespace cli
