#pragma once
// A picture object: owns one bitmap of the drawing surface and deletes it when
// it goes. Handle() is its default property, the bitmap's handle, which
// cDIBSection::CreateFromPicture selects into a device context to copy from.
// Pictures from image files or QImages come from the Qt bridges
// (platform/qt/QtPictures.h) as bitmap handles.

#include "DrawingSurface.h"

class StdPicture {
public:
    // No picture: Handle() is 0.
    StdPicture() = default;
    // Takes ownership of a bitmap handle (0 for none).
    explicit StdPicture(platform::HBITMAP bitmap) noexcept : mhBitmap(bitmap) {}
    ~StdPicture();
    StdPicture(StdPicture&& other) noexcept;
    StdPicture& operator=(StdPicture&& other) noexcept;
    StdPicture(const StdPicture&) = delete;
    StdPicture& operator=(const StdPicture&) = delete;

    platform::HBITMAP Handle() const noexcept { return mhBitmap; }

private:
    void Reset() noexcept;

    platform::HBITMAP mhBitmap = 0;
};
