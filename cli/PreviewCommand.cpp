#include "Commands.h"

#include "BmpWriter.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "modPNG.h"

#include <cstdio>

namespace cli {

// Decodes the file into a picture box that is never shown, exactly as the
// window's preview does, and saves what the box then holds.
int RunPreview(const Args& args)
{
    if (args.size() != 2) {
        std::fputs("Usage: glintrove-cli preview <file> <out.bmp>\n", stderr);
        return 2;
    }
    const std::string& pngPath = args[0];
    const std::string& bmpPath = args[1];

    platform::PictureBox box;
    if (!modPNG::LoadPngPreview(pngPath, box, platform::LinkPolicy::Follow)) {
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
