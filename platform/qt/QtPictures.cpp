/*
 * Moves pixels between QImages and bitmap handles: a bitmap is copied out into an RGB32 image, and
 * an image is converted to RGB32 before a new bitmap is made from it. Picture boxes use the same
 * routes, with new pictures going in as ARGB32.
 */
#include "QtPictures.h"

#include <QString>

namespace platform {

QImage ImageOfBitmap(HBITMAP bitmap)
{
    BITMAP description{};
    // Anything but a full description of positive width and height yields a null image.
    if (GetObjectA(bitmap, sizeof description, &description) != sizeof description || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return {};
    QImage image(description.bmWidth, description.bmHeight, QImage::Format_RGB32);
    if (image.isNull() || !CopyBitmapToRgb32(bitmap, image.bits(), image.bytesPerLine()))
        return {};
    return image;
}

HBITMAP CreateBitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Converting first means the pixels handed on are always 32-bit RGB, with the row stride taken
    // from the converted image.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return 0;
    return CreateBitmapFromRgb32(rgb.width(), rgb.height(), rgb.constBits(), rgb.bytesPerLine());
}

HBITMAP CreateBitmapFromFile(const std::filesystem::path& path)
{
    return CreateBitmapFromImage(QImage(QString::fromStdString(path.string())));
}

QImage ImageOfBox(const PictureBox& box)
{
    const HBITMAP bitmap = box.Bitmap();
    return bitmap == 0 ? QImage() : ImageOfBitmap(bitmap);
}

void SetBoxPicture(PictureBox& box, const QImage& picture)
{
    if (picture.isNull()) {
        box.Cls();
        box.Refresh();
        return;
    }
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return;
    box.SetPicture(argb.width(), argb.height(), argb.constBits(), argb.bytesPerLine());
}

} // namespace platform
