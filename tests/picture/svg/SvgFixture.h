#pragma once
// Documents, pictures and surroundings for the SVG decoder's tests.

#include "SampleReference.h"
#include "PictureCanvas.h"
#include "SvgProtocol.h"

#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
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

using picturetest::SameCanvas;

// ---------------------------------------------------------------------------
// Documents that break librsvg.

// A filter of a convolution of order x order, every weight 1, over a 100 x 100 square.
inline std::string ConvolveFilter(int order)
{
    std::string kernel;
    for (int i = 0; i < order * order; ++i)
        kernel += i ? " 1" : "1";
    return R"(<filter id="f"><feConvolveMatrix order=")" + std::to_string(order) + R"(" kernelMatrix=")" + kernel +
           R"~("/></filter><rect width="100" height="100" fill="red" filter="url(#f)"/>)~";
}

// A PNG whose header declares width x height RGBA pixels, with almost none of them.
inline Bytes DeclaredPng(std::uint32_t width, std::uint32_t height)
{
    const auto chunk = [](Bytes& png, const char* type, const Bytes& data) {
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        const auto put = [&png](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                png.push_back(static_cast<unsigned char>(value >> shift));
        };
        put(static_cast<std::uint32_t>(data.size()));
        png.insert(png.end(), body.begin(), body.end());
        put(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    Bytes header;
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<unsigned char>(side >> shift));
    }
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Bytes pixels(64);
    uLongf packed = compressBound(static_cast<uLong>(pixels.size()));
    Bytes data(packed);
    compress(data.data(), &packed, pixels.data(), static_cast<uLong>(pixels.size()));
    data.resize(packed);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", {});
    return png;
}

// ---------------------------------------------------------------------------
// The helper process.

// Whether this process has no child at all, running or a zombie.
inline bool NoChildLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The processes this one started that are still there (running or zombies).
inline std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const std::string stat = ReadText(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == ::getpid())
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// A line of /proc/<pid>/<file> that starts with field, without it; empty when there is none.
inline std::string ProcField(pid_t pid, const std::string& file, const std::string& field)
{
    std::istringstream text(ReadText("/proc/" + std::to_string(pid) + "/" + file));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(field, 0) == 0)
            return line.substr(field.size());
    }
    return {};
}

// "soft hard" of one of /proc/<pid>/limits's lines, spaces made single.
inline std::string LimitOf(pid_t pid, const std::string& name)
{
    std::istringstream line(ProcField(pid, "limits", name));
    std::string soft;
    std::string hard;
    line >> soft >> hard;
    return soft + " " + hard;
}

// bytes with values written over them from at.
inline Bytes With(Bytes bytes, std::size_t at, std::initializer_list<unsigned char> values)
{
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}

// An answer as the helper writes it: its header, then rest.
inline Bytes Answer(const svgprotocol::Header& header, const Bytes& rest = {})
{
    const svgprotocol::HeaderBytes bytes = svgprotocol::Encode(header);
    Bytes answer(bytes.begin(), bytes.end());
    answer.insert(answer.end(), rest.begin(), rest.end());
    return answer;
}

// A stand-in for glintrove-svg: a shell script of the given body in a folder
// of its own, beside answer.bin (bytes it may send). "{dir}" in the body is
// that folder. The helper is started with no PATH: commands are named whole.
class FakeHelper {
public:
    explicit FakeHelper(const std::string& body, const Bytes& answer = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "glintrove-fake-svg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        std::ofstream(dir_ + "/answer.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(answer.data()), static_cast<std::streamsize>(answer.size()));
        std::string script = "#!/bin/sh\n" + body + "\n";
        for (std::size_t at; (at = script.find("{dir}")) != std::string::npos;)
            script.replace(at, 5, dir_);
        std::ofstream(Path()) << script;
        std::filesystem::permissions(Path(), std::filesystem::perms::owner_all);
    }
    ~FakeHelper()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    FakeHelper(const FakeHelper&) = delete;
    FakeHelper& operator=(const FakeHelper&) = delete;

    std::string Path() const { return dir_ + "/glintrove-svg"; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when absent.
inline long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

} // namespace svgfixture
