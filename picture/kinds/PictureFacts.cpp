/*
 * Builds the one-line picture description, naming the kind even when the headers could not be read
 * and so no size is known.
 */
#include "PictureFacts.h"

std::string DescribePicture(const PictureFacts& facts)
{
    std::string text = "Picture: ";
    text += KindName(facts.kind);
    text += ", " + std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels";
    // A single frame adds nothing; icons count images, every other kind counts frames.
    if (facts.frames > 1)
        text += ", " + std::to_string(facts.frames) + (facts.kind == PictureKind::Ico ? " images" : " frames");
    return text;
}

std::string PictureLine(const std::optional<PictureFacts>& facts, PictureKind kind)
{
    if (facts)
        return DescribePicture(*facts);
    return "Picture: " + std::string(KindName(kind)) + ", its size cannot be read";
}
