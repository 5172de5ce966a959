// libFuzzer entry for one kind's decoder (GLINTROVE_FUZZ_KIND): any bytes go
// through that decoder into a canvas, then through its header reading. The
// kind is forced, so that mutations that break the kind's first bytes still
// reach the decoder; the decoder must refuse them itself.

#include "DrawingSurface.h"
#include "PictureCanvas.h"
#include "PicturePreview.h"
#include "PictureSniff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    {
        PictureCanvas canvas;
        const bool decoded = DecodePicture(PictureKind::GLINTROVE_FUZZ_KIND, bytes, canvas);
        // A decoded picture has its size, and every row is there to read.
        if (decoded && (canvas.Width() <= 0 || canvas.Height() <= 0 || canvas.Row(canvas.Height() - 1) == nullptr))
            std::abort();
        // The headers of the same kind only: another kind's would load its
        // library into this target.
        if (PictureKindOf(bytes, size) == PictureKind::GLINTROVE_FUZZ_KIND) {
            if (const auto facts = ReadPictureFacts(bytes); facts && (facts->width == 0 || facts->height == 0))
                std::abort();
        }
    }
    // Every path releases what it made.
    if (platform::LiveObjectCount() != objects || platform::LiveDCCount() != dcs)
        std::abort();
    return 0;
}
