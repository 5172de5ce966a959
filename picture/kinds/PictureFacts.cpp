#include "PictureFacts.h"

std::string DescribePicture(const PictureFacts& facts)
{
    std::string text = "Picture: ";
    text += KindName(facts.kind);
    text += ", " + std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels";
    if (facts.frames > 1)
        text += ", " + std::to_string(facts.frames) + (facts.kind == PictureKind::Ico ? " images" : " frames");
    return text;
}
