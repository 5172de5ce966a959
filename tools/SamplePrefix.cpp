#include "SamplePrefix.h"

#include "PngFixture.h"
#include "Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace sampleprefix {
namespace fs = std::filesystem;

namespace {

// Marks a folder as made by this tool, so that a later run may replace it.
const char* const MarkerName = ".glintrove-sample-prefix";

const char* const CacheRootNative = "drive_c/users/sample/AppData/Local/Microsoft/Windows/Temporary Internet Files";

// ---- drawing -------------------------------------------------------------

constexpr double Pi = 3.14159265358979323846;

std::uint16_t Byte(double v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 255L)); }

// How much of a pixel a disc of radius r covers, with a one-pixel soft edge.
double Coverage(double distance, double r) { return std::clamp(r + 0.5 - distance, 0.0, 1.0); }

double Mix(double a, double b, double t) { return a + (b - a) * t; }

// A sunset over the sea, 8-bit RGB.
pngfixture::Image Sunset()
{
    pngfixture::Image image;
    image.width = 96;
    image.height = 64;
    image.colorType = 2;
    const double horizon = 40;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;  // deep blue above, orange at the horizon
                r = Mix(40, 250, t * t);
                g = Mix(50, 150, t * t);
                b = Mix(120, 90, t);
                const double sun = Coverage(std::hypot(x - 64.0, y - 34.0), 9.0);
                const double glow = std::exp(-std::hypot(x - 64.0, y - 34.0) / 14.0);
                r = Mix(r, 255, std::max(sun, glow * 0.5));
                g = Mix(g, 230, std::max(sun, glow * 0.35));
                b = Mix(b, 120, sun);
            } else {
                const double t = (y - horizon) / (image.height - horizon);
                r = Mix(60, 15, t);
                g = Mix(70, 30, t);
                b = Mix(120, 70, t);
                // The sun's path on the water: broken bright streaks below it.
                const double streak = std::sin(y * 1.7) * std::sin(x * 0.9 + y) > 0.3 ? 1.0 : 0.0;
                const double width = 10.0 - t * 4.0;
                if (std::abs(x - 64.0) < width)
                    r = Mix(r, 255, 0.7 * streak), g = Mix(g, 200, 0.7 * streak), b = Mix(b, 110, 0.5 * streak);
            }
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
    const double c = 9.0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double d = std::hypot(x - c, y - c);
            const double alpha = Coverage(d, 8.6);
            // Yellow face, darker rim.
            double r = 255, g = 214, b = 40;
            const double rim = std::clamp(d - 7.2, 0.0, 1.0);
            r = Mix(r, 150, rim), g = Mix(g, 100, rim), b = Mix(b, 10, rim);
            double ink = 0;
            ink = std::max(ink, Coverage(std::hypot(x - 12.0, y - 7.0), 1.1));  // right eye
            if (wink)
                ink = std::max(ink, (y == 7 && x >= 5 && x <= 7) ? 1.0 : 0.0);
            else
                ink = std::max(ink, Coverage(std::hypot(x - 6.0, y - 7.0), 1.1));
            if (y >= 10)  // the smile: the lower part of a ring
                ink = std::max(ink, std::clamp(1.0 - std::abs(d - 5.2) * 1.4, 0.0, 1.0));
            r = Mix(r, 60, ink), g = Mix(g, 30, ink), b = Mix(b, 10, ink);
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
    image.bitDepth = 4;
    image.palette = {{228, 3, 3},   {255, 140, 0}, {255, 237, 0}, {0, 128, 38},
                     {0, 77, 255},  {117, 7, 135}, {255, 255, 255}, {40, 40, 40}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint16_t index;
            if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1)
                index = 7;
            else if (x == 1 || y == 1 || x == image.width - 2 || y == image.height - 2)
                index = 6;
            else
                index = static_cast<std::uint16_t>(((x + y) / 5) % 6);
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
            const double d = std::hypot(x - 31.5, y - 31.5);
            const double v = 0.5 + 0.5 * std::cos(d / 2.2) * std::exp(-d / 40.0);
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
    image.interlaced = true;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double dx = x - 23.5, dy = y - 23.5;
            const double d = std::hypot(dx, dy);
            const double hue = (std::atan2(dy, dx) + Pi) / (2 * Pi) * 6.0;  // 0 .. 6
            const double saturation = std::clamp(d / 22.0, 0.0, 1.0);
            auto channel = [&](double offset) {
                const double k = std::fmod(hue + offset, 6.0);
                const double pure = std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
                return 255.0 * (1.0 - saturation * pure);
            };
            image.samples.insert(image.samples.end(),
                                 {Byte(channel(5)), Byte(channel(3)), Byte(channel(1)), Byte(Coverage(d, 22.5) * 255)});
        }
    }
    return image;
}

// ---- files ---------------------------------------------------------------

struct Content {
    SampleFile file;
    pngfixture::Image picture;  // when file.png
    std::string data;           // otherwise
};

const char* const ScriptText =
    "/* cached script, not a picture */\n"
    "function greet(name) { return 'Hello, ' + name + '!'; }\n";

std::vector<Content> Contents()
{
    std::vector<Content> all;
    auto picture = [&](std::string folder, std::string name, bool searched, pngfixture::Image image) {
        all.push_back({{std::move(folder), std::move(name), true, searched}, std::move(image), {}});
    };
    picture("Content.IE5/0KXR4ZTM", "smiley[1].bin", true, Smiley(false));
    picture("Content.IE5/0KXR4ZTM", "sunset[1].bin", true, Sunset());
    picture("Content.IE5/5HQ2B8VN", "ripple[1].bin", true, Ripple());
    all.push_back({{"Content.IE5/5HQ2B8VN", "script[1].bin", false, true}, {}, ScriptText});
    picture("Content.IE5/5HQ2B8VN", "stripes[1].bin", true, Stripes());
    picture("Content.IE5/N7D1WQ3C", "smiley[1].bin", true, Smiley(true));
    picture("Content.IE5/N7D1WQ3C", "wheel[1].bin", true, Wheel());
    // Decoys where the search does not look: beside the sub-folders, and the
    // cache's index, which is no *.bin file anyway.
    picture("Content.IE5", "stray[1].bin", false, Smiley(true));
    all.push_back({{"Content.IE5", "index.dat", false, false}, {}, std::string("Client UrlCache MMF Ver 5.2\n")});
    return all;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

bool Fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
    return false;
}

// Fills an empty folder with the whole prefix.
bool Populate(const fs::path& root, std::string* error)
{
    std::error_code ec;
    fs::create_directories(root / "drive_c", ec);
    if (!ec)
        fs::create_directories(root / "dosdevices", ec);
    if (!ec)
        fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:", ec);
    if (ec)
        return Fail(error, "cannot create the prefix's folders: " + ec.message());
    if (!WriteText(root / "user.reg", UserRegText(CacheValue)) ||
        !WriteText(root / MarkerName, "A sample Wine prefix made by glintrove-sample-prefix.\n"))
        return Fail(error, "cannot write into " + root.string());

    const fs::path cacheRoot = root / CacheRootNative;
    for (const Content& content : Contents()) {
        const fs::path folder = cacheRoot / content.file.folder;
        fs::create_directories(folder, ec);
        if (ec)
            return Fail(error, "cannot create " + folder.string() + ": " + ec.message());
        const fs::path path = folder / content.file.name;
        std::string why;
        const bool written = content.file.png ? pngfixture::WriteImage(path.string(), content.picture, &why)
                                              : WriteText(path, content.data);
        if (!written)
            return Fail(error, "cannot write " + path.string() + (why.empty() ? "" : ": " + why));
    }
    return true;
}

// A fresh, empty folder beside target whose name starts with ".<target's name>.<tag>.".
bool MakeSibling(const fs::path& target, const char* tag, fs::path& made)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // the insert at the front that `"." + std::string` makes.
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += tag;
    name += ".XXXXXX";
    std::string pattern = (target.parent_path() / name).string();
    if (!::mkdtemp(pattern.data()))
        return false;
    made = pattern;
    return true;
}

} // namespace

std::vector<SampleFile> Files()
{
    std::vector<SampleFile> files;
    for (const Content& content : Contents())
        files.push_back(content.file);
    return files;
}

std::string QuoteRegString(std::string_view utf8)
{
    std::string out = "\"";
    auto hex = [&](std::uint32_t unit) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\x%04x", static_cast<unsigned>(unit));
        out += buffer;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            ++i;
            switch (lead) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (lead < 0x20 || lead == 0x7f)
                    hex(lead);
                else
                    out += static_cast<char>(lead);
            }
            continue;
        }
        // Decode one UTF-8 sequence; a broken one becomes U+FFFD.
        char32_t code = 0;
        const std::size_t length = platform::DecodeUtf8(utf8, i, code);
        if (length == 0) {
            hex(0xFFFD);
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            hex(0xD800 + (code >> 10));
            hex(0xDC00 + (code & 0x3FF));
        } else {
            hex(code);
        }
    }
    return out + "\"";
}

std::string UserRegText(std::string_view cacheValue)
{
    std::string text =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n"
        "\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
        "#time=1da0b1c2d3e4f50\n"
        "\"AppData\"=\"C:\\\\users\\\\sample\\\\AppData\\\\Roaming\"\n";
    text += "\"Cache\"=" + QuoteRegString(cacheValue) + "\n";
    text +=
        "\"Desktop\"=\"C:\\\\users\\\\sample\\\\Desktop\"\n"
        "\"Local AppData\"=\"C:\\\\users\\\\sample\\\\AppData\\\\Local\"\n"
        "\n";
    return text;
}

bool Write(const std::string& dir, std::string* error)
{
    if (dir.empty())
        return Fail(error, "no folder given");
    std::error_code ec;
    const fs::path target = fs::absolute(fs::path(dir), ec).lexically_normal();
    if (ec || !target.has_filename())
        return Fail(error, "not a usable folder name: " + dir);

    const fs::file_status status = fs::symlink_status(target, ec);
    const bool exists = fs::exists(status);
    if (exists) {
        if (!fs::is_directory(status))
            return Fail(error, target.string() + " exists and is not a folder");
        const bool empty = fs::is_empty(target, ec);
        if (ec)
            return Fail(error, "cannot read " + target.string() + ": " + ec.message());
        if (!empty && !fs::exists(target / MarkerName))
            return Fail(error, target.string() + " holds other files; not replacing it");
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Fail(error, "cannot create " + target.parent_path().string() + ": " + ec.message());

    fs::path staging;
    if (!MakeSibling(target, "new", staging))
        return Fail(error, "cannot create a folder beside " + target.string() + ": " + std::strerror(errno));
    // mkdtemp made it private; a prefix is an ordinary folder.
    fs::permissions(staging,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
    if (!Populate(staging, error)) {
        fs::remove_all(staging, ec);
        return false;
    }

    // Swap the new content in; the old one is only deleted once the new one
    // is in place.
    fs::path old;
    if (exists) {
        if (!MakeSibling(target, "old", old)) {
            const std::string why = std::strerror(errno);
            fs::remove_all(staging, ec);
            return Fail(error, "cannot create a folder beside " + target.string() + ": " + why);
        }
        fs::rename(target, old, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove_all(staging, ec);
            fs::remove(old, ec);
            return Fail(error, "cannot move the earlier sample aside: " + why);
        }
    }
    fs::rename(staging, target, ec);
    if (ec) {
        const std::string why = ec.message();
        if (exists)
            fs::rename(old, target, ec);
        fs::remove_all(staging, ec);
        return Fail(error, "cannot put the sample in place: " + why);
    }
    if (exists)
        fs::remove_all(old, ec);
    return true;
}

} // namespace sampleprefix
