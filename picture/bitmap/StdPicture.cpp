#include "StdPicture.h"

#include <utility>

StdPicture::~StdPicture() { Reset(); }

StdPicture::StdPicture(StdPicture&& other) noexcept
    : mhBitmap(std::exchange(other.mhBitmap, 0))
{
}

StdPicture& StdPicture::operator=(StdPicture&& other) noexcept
{
    if (this != &other) {
        Reset();
        mhBitmap = std::exchange(other.mhBitmap, 0);
    }
    return *this;
}

void StdPicture::Reset() noexcept
{
    // A bitmap still selected into a device context cannot be deleted; the
    // one who selected it has to put it back first.
    if (mhBitmap != 0)
        platform::DeleteObject(mhBitmap);
    mhBitmap = 0;
}
