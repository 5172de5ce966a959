#pragma once
// A made thumbnail as Qt draws it.

#include "Thumbnail.h"

#include <QImage>

// A copy of the thumbnail's pixels; a null image when it holds none or its
// size does not match its pixels.
QImage ThumbnailImage(const Thumbnail& thumbnail);
