#pragma once
// Documents, pictures and surroundings for the SVG decoder's tests.

#include "PictureCanvas.h"

#include <gtest/gtest.h>
#include <png.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace svgfixture {

using Bytes = std::vector<unsigned char>;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An SVG document of the given root attributes and content.
inline Bytes Svg(const std::string& attributes, const std::string& content = "")
{
    return Text(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )" +
                attributes + ">" + content + "</svg>");
}

inline std::string Repeat(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Red, green, blue of the canvas's pixel.
inline std::array<int, 3> Rgb(PictureCanvas& canvas, int x, int y)
{
    const std::uint8_t* p = canvas.Row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// A one-colour PNG of width x height.
inline Bytes Png(int width, int height, std::array<std::uint8_t, 3> rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    return png;
}

inline std::string Base64(const Bytes& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[n >> 18];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A folder holding a red PNG and a FIFO (opening it to read blocks until
// someone writes), watched for any open of a file in it; and a socket
// listening on the loopback. Touched() tells whether anything opened a file
// of the folder or connected to the socket.
class OutsideWorld {
public:
    OutsideWorld()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "glintrove-svg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        const Bytes red = Png(4, 4, {255, 0, 0});
        std::ofstream(dir_ + "/red.png", std::ios::binary).write(reinterpret_cast<const char*>(red.data()),
                                                                  static_cast<std::streamsize>(red.size()));
        if (::mkfifo((dir_ + "/fifo").c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        // Watched once the files are there: from now on, any open is a read.
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0 || ::inotify_add_watch(watch_, dir_.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw std::runtime_error("inotify");
        server_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (server_ < 0 || ::bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(server_, 4) != 0 || ::getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("socket");
        port_ = ntohs(address.sin_port);
    }
    ~OutsideWorld()
    {
        ::close(watch_);
        ::close(server_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    OutsideWorld(const OutsideWorld&) = delete;
    OutsideWorld& operator=(const OutsideWorld&) = delete;

    // "{dir}" and "{port}" in text replaced with the folder (absolute) and the port.
    std::string Fill(std::string text) const
    {
        const std::pair<std::string, std::string> fills[] = {{"{dir}", dir_}, {"{port}", std::to_string(port_)}};
        for (const auto& [key, value] : fills) {
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        }
        return text;
    }

    bool Touched()
    {
        char events[4096];
        const bool opened = ::read(watch_, events, sizeof events) > 0;
        const int client = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            ::close(client);
        return opened || client >= 0;
    }

    // Lets a reader stuck opening the FIFO go on (to its end at once).
    void ReleaseFifo() const
    {
        const int fd = ::open((dir_ + "/fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string dir_;
    int watch_ = -1;
    int server_ = -1;
    int port_ = 0;
};

inline bool HasRed(PictureCanvas& canvas)
{
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const auto [r, g, b] = Rgb(canvas, x, y);
            if (r > 128 && g < 64 && b < 64)
                return true;
        }
    }
    return false;
}

inline bool SameCanvas(PictureCanvas& a, PictureCanvas& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (!std::equal(a.Row(y), a.Row(y) + a.Width() * 3, b.Row(y)))
            return false;
    }
    return true;
}

} // namespace svgfixture
