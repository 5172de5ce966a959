/*
 * Wraps a thumbnail's packed three-byte BGR rows in a Qt image without copying, then converts them
 * to RGB32, a copy that owns its pixels.
 */
#include "ThumbnailImage.h"

QImage ThumbnailImage(const Thumbnail& thumbnail)
{
    const auto rowBytes = static_cast<std::size_t>(thumbnail.width) * 3;
    // Each row is width times 3 bytes with no padding, so a 4 by 2 thumbnail needs exactly 24
    // bytes.
    if (thumbnail.width < 1 || thumbnail.height < 1 ||
        thumbnail.pixels.size() != rowBytes * static_cast<std::size_t>(thumbnail.height))
        return {};
    const QImage view(thumbnail.pixels.data(), thumbnail.width, thumbnail.height, static_cast<qsizetype>(rowBytes),
                      QImage::Format_BGR888);
    return view.convertToFormat(QImage::Format_RGB32);
}
