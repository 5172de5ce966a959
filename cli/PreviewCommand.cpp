#include "Commands.h"

#include "BmpWriter.h"
#include "BrowserCacheEntry.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "modPNG.h"

#include <cstdio>

namespace cli {
namespace {

const char* const previewUsage =
    "Usage: glintrove-cli preview <file> <out.bmp>\n"
    "\n"
    "Decodes the PNG file as the window's preview does (one pixel for one pixel,\n"
    "alpha dropped) and writes that picture as an uncompressed 24-bit BMP. <file>\n"
    "may also be an entry file of a Firefox or Chromium cache: its picture, its\n"
    "Content-Encoding undone, is shown. <file> may be a link to a regular file;\n"
    "<out.bmp> is replaced only when it is a regular file (or a link, replaced\n"
    "as a link) or absent.\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "Exit status: 0 written, 1 an error was reported, 2 usage error.\n";

} // namespace

// Decodes the file into a picture box that is never shown, exactly as the
// window's preview does, and saves what the box then holds.
int RunPreview(const Args& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(previewUsage, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(previewUsage, stderr);
        return 2;
    }
    const std::string& pngPath = args[0];
    const std::string& bmpPath = args[1];

    platform::PictureBox box;
    bool shown = modPNG::LoadPngPreview(pngPath, box, platform::LinkPolicy::Follow);
    if (!shown) {
        // Not a PNG file: perhaps the entry of a browser's cache that holds one.
        if (const auto body = EntryFileBody(pngPath, MaxDecodedBodyBytes))
            shown = modPNG::LoadPngPreviewFromMemory(*body, box);
    }
    if (!shown) {
        platform::MsgBox("There is error loading the Preview file", platform::vbCritical, "Error");
        return 1;
    }
    std::string error;
    if (!platform::WriteBmp24(box.WidthPixels(), box.HeightPixels(), box.Bits(), box.Stride(), bmpPath, &error)) {
        platform::MsgBox("Cannot write " + bmpPath + ": " + error, platform::vbCritical, "Error");
        return 1;
    }
    return 0;
}

} // namespace cli
