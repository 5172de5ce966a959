/*
 * Draws the sample pictures as pngfixture::Image values, computing each pixel in floating point
 * and rounding it into the sample layout its colour type needs. Each picture sets its own size,
 * colour type, bit depth and interlacing. It then fills samples row by row in PNG channel order,
 * matching what EncodeImage checks. Mix, Coverage and Byte are the shared helpers: linear
 * blending, soft disc edges and rounding to 0..255.
 */
#include "SamplePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sampleprefix {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Rounds to the nearest integer and clamps, so -3.2 gives 0 and 255.6 gives 255.
std::uint16_t Byte(double v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 255L)); }

// How much of a pixel a disc of radius r covers, with a one-pixel soft edge.
double Coverage(double distance, double r) { return std::clamp(r + 0.5 - distance, 0.0, 1.0); }

// t = 0 gives a and t = 1 gives b; the pictures pass Coverage results as t to blend toward a
// colour.
double Mix(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

// A sunset over the sea, 8-bit RGB.
pngfixture::Image Sunset()
{
    pngfixture::Image image;
    image.width = 96;
    image.height = 64;
    image.colorType = 2;
    // Rows 0..39 are sky and rows 40..63 are sea.
    const double horizon = 40;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;  // deep blue above, orange at the horizon
                // Squaring t keeps red and green low in the upper sky: halfway down, t * t = 0.25,
                // so red is only 40 + 210 * 0.25 = 92.5.
                r = Mix(40, 250, t * t);
                g = Mix(50, 150, t * t);
                b = Mix(120, 90, t);
                // With radius 9, the disc is 1 within 8.5 pixels of the centre (64, 34), 0.5 at 9,
                // and 0 from 9.5 out.
                const double sun = Coverage(std::hypot(x - 64.0, y - 34.0), 9.0);
                const double glow = std::exp(-std::hypot(x - 64.0, y - 34.0) / 14.0);
                // max lets the glow brighten the sky around the sun without dimming the disc,
                // where sun is already 1.
                r = Mix(r, 255, std::max(sun, glow * 0.5));
                g = Mix(g, 230, std::max(sun, glow * 0.35));
                b = Mix(b, 120, sun);
            } else {
                // t runs from 0 at row 40 to 23/24 at row 63, darkening the water downwards.
                const double t = (y - horizon) / (image.height - horizon);
                r = Mix(60, 15, t);
                g = Mix(70, 30, t);
                b = Mix(120, 70, t);
                // The sun's path on the water: broken bright streaks below it.
                const double streak = std::sin(y * 1.7) * std::sin(x * 0.9 + y) > 0.3 ? 1.0 : 0.0;
                // The band of streaks narrows from 10 pixels either side of x = 64 at the horizon
                // to about 6.2 at the bottom row.
                const double width = 10.0 - t * 4.0;
                if (std::abs(x - 64.0) < width)
                    r = Mix(r, 255, 0.7 * streak), g = Mix(g, 200, 0.7 * streak), b = Mix(b, 110, 0.5 * streak);
            }
            // Three samples per pixel in R, G, B order, as colour type 2 at the default depth 8
            // expects.
            image.samples.insert(image.samples.end(), {Byte(r), Byte(g), Byte(b)});
        }
    }
    return image;
}

// A 19 x 19 emoticon with a soft transparent edge, 8-bit RGBA.
pngfixture::Image Smiley(bool wink)
{
    pngfixture::Image image;
    image.width = 19;
    image.height = 19;
    image.colorType = 6;
    // 9 is the middle pixel of 0..18.
    const double c = 9.0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double d = std::hypot(x - c, y - c);
            // Alpha is 1 within 8.1 pixels of the centre and falls to 0 at 9.1, so the corner
            // pixels are fully transparent.
            const double alpha = Coverage(d, 8.6);
            // Yellow face, darker rim.
            double r = 255, g = 214, b = 40;
            // The rim starts darkening at distance 7.2 and is fully dark from 8.2.
            const double rim = std::clamp(d - 7.2, 0.0, 1.0);
            r = Mix(r, 150, rim), g = Mix(g, 100, rim), b = Mix(b, 10, rim);
            // Features combine by max, so where strokes overlap the ink never goes past full
            // strength.
            double ink = 0;
            ink = std::max(ink, Coverage(std::hypot(x - 12.0, y - 7.0), 1.1));  // right eye
            if (wink)
                ink = std::max(ink, (y == 7 && x >= 5 && x <= 7) ? 1.0 : 0.0);
            else
                ink = std::max(ink, Coverage(std::hypot(x - 6.0, y - 7.0), 1.1));
            // Ink is 1 on a ring of radius 5.2 and fades to 0 about 0.71 pixel either side. Only
            // rows 10 and below keep it, which is below the centre row 9.
            if (y >= 10)  // the smile: the lower part of a ring
                ink = std::max(ink, std::clamp(1.0 - std::abs(d - 5.2) * 1.4, 0.0, 1.0));
            r = Mix(r, 60, ink), g = Mix(g, 30, ink), b = Mix(b, 10, ink);
            // Alpha comes last, as the fourth sample of colour type 6.
            image.samples.insert(image.samples.end(), {Byte(r), Byte(g), Byte(b), Byte(alpha * 255)});
        }
    }
    return image;
}

// Rainbow stripes in a frame, a 4-bit palette image.
pngfixture::Image Stripes()
{
    pngfixture::Image image;
    image.width = 32;
    image.height = 32;
    image.colorType = 3;
    // Eight palette entries fit within 2^4, and the largest index used is 7.
    image.bitDepth = 4;
    image.palette = {{228, 3, 3},   {255, 140, 0}, {255, 237, 0}, {0, 128, 38},
                     {0, 77, 255},  {117, 7, 135}, {255, 255, 255}, {40, 40, 40}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint16_t index;
            // The outer frame gets index 7 and the ring just inside it index 6.
            if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1)
                index = 7;
            else if (x == 1 || y == 1 || x == image.width - 2 || y == image.height - 2)
                index = 6;
            else
                index = static_cast<std::uint16_t>(((x + y) / 5) % 6);
            // Inside the frame, (x + y) / 5 makes diagonal bands five sums wide, cycling through
            // indices 0..5; x + y = 12 gives band 2.
            image.samples.push_back(index);
        }
    }
    return image;
}

// Rings spreading on still water, 16-bit grey.
pngfixture::Image Ripple()
{
    pngfixture::Image image;
    image.width = 64;
    image.height = 64;
    image.colorType = 0;
    image.bitDepth = 16;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The centre 31.5 lies between the four middle pixels, so the rings are symmetric in
            // all four quadrants.
            const double d = std::hypot(x - 31.5, y - 31.5);
            // cos repeats every 2π * 2.2, about 13.8 pixels, and exp(-d / 40) damps it. v
            // therefore stays within 0..1 and would be 1 at distance 0.
            const double v = 0.5 + 0.5 * std::cos(d / 2.2) * std::exp(-d / 40.0);
            // Scales to the full 16-bit range; the clamp holds the rounded value inside 0..65535.
            image.samples.push_back(static_cast<std::uint16_t>(std::clamp(std::lround(v * 65535.0), 0L, 65535L)));
        }
    }
    return image;
}

// A colour wheel on a transparent ground, 8-bit RGBA, interlaced.
pngfixture::Image Wheel()
{
    pngfixture::Image image;
    image.width = 48;
    image.height = 48;
    image.colorType = 6;
    // Adam7 interlacing makes this the one interlaced picture.
    image.interlaced = true;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The centre 23.5 lies between pixels of the 48-pixel square.
            const double dx = x - 23.5, dy = y - 23.5;
            const double d = std::hypot(dx, dy);
            // atan2's -π..π maps to hue 0..6, with hue near 0 (and 6) just to the left of the
            // centre.
            const double hue = (std::atan2(dy, dx) + Pi) / (2 * Pi) * 6.0;  // 0 .. 6
            // Saturation grows from 0 (white) at the centre to 1 at distance 22.
            const double saturation = std::clamp(d / 22.0, 0.0, 1.0);
            // The HSV-to-RGB curve at full value. With k = (hue + offset) mod 6, a channel falls
            // toward 255 * (1 - saturation) as min(k, 4 - k) reaches 1. At hue 0 and saturation 1,
            // red (offset 5) has k = 5, so pure is 0 and red is 255. Green (offset 3) has k = 3,
            // so pure is 1 and green is 0.
            auto channel = [&](double offset) {
                const double k = std::fmod(hue + offset, 6.0);
                const double pure = std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
                return 255.0 * (1.0 - saturation * pure);
            };
            // The disc is opaque up to distance 22 and transparent from 23, leaving the corners
            // clear.
            image.samples.insert(image.samples.end(),
                                 {Byte(channel(5)), Byte(channel(3)), Byte(channel(1)), Byte(Coverage(d, 22.5) * 255)});
        }
    }
    return image;
}

} // namespace sampleprefix
