/*
 * Builds a sample Wine prefix on disk. It holds drive_c, a dosdevices link, a user.reg carrying
 * the cache value, and cache files under a fixed Temporary Internet Files path: pictures from
 * SamplePictures plus non-picture decoys. Contents is the one list that both Files and Populate
 * read, and each call builds it anew. Write fills a staging folder beside the target and then
 * swaps it in by renames. It replaces an existing folder only when that folder is empty or holds
 * the marker file that Populate writes. QuoteRegString and UserRegText produce the registry text,
 * with the cache value escaped for a quoted registry string.
 */
#include "SamplePrefix.h"

#include "PngFixture.h"
#include "SamplePictures.h"
#include "Utf8.h"

#include <cerrno>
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

// Relative to the prefix root, so the cache lands inside drive_c.
const char* const CacheRootNative = "drive_c/users/sample/AppData/Local/Microsoft/Windows/Temporary Internet Files";

// picture is filled only for png files and data only for the others; Populate chooses between them
// by file.png.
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
    // Each picture entry sets the third field to true, which Populate reads as file.png, and
    // passes the searched flag through as the fourth.
    auto picture = [&](std::string folder, std::string name, bool searched, pngfixture::Image image) {
        all.push_back({{std::move(folder), std::move(name), true, searched}, std::move(image), {}});
    };
    picture("Content.IE5/0KXR4ZTM", "smiley[1].bin", true, Smiley(false));
    picture("Content.IE5/0KXR4ZTM", "sunset[1].bin", true, Sunset());
    picture("Content.IE5/5HQ2B8VN", "ripple[1].bin", true, Ripple());
    // The script sits among the pictures with png set to false, so it is written as text.
    all.push_back({{"Content.IE5/5HQ2B8VN", "script[1].bin", false, true}, {}, ScriptText});
    picture("Content.IE5/5HQ2B8VN", "stripes[1].bin", true, Stripes());
    // Two entries share the name smiley[1].bin; they differ only by folder and by the winking
    // face.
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
    // The stream is closed before the check, so a failure during the final flush also gives false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

// Returns false, so a caller can fail in one statement with return Fail(...); error may be null.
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
    // Each step runs only while ec is clear, so the single check below reports the first failure.
    fs::create_directories(root / "drive_c", ec);
    if (!ec)
        fs::create_directories(root / "dosdevices", ec);
    if (!ec)
        fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:", ec);
    if (ec)
        return Fail(error, "cannot create the prefix's folders: " + ec.message());
    // The marker is what lets a later Write replace this folder.
    if (!WriteText(root / "user.reg", UserRegText(CacheValue)) ||
        !WriteText(root / MarkerName, "A sample Wine prefix made by glintrove-sample-prefix.\n"))
        return Fail(error, "cannot write into " + root.string());

    const fs::path cacheRoot = root / CacheRootNative;
    // Contents() draws every picture again on this call. Folders are made as needed, and several
    // files can share one.
    for (const Content& content : Contents()) {
        const fs::path folder = cacheRoot / content.file.folder;
        fs::create_directories(folder, ec);
        if (ec)
            return Fail(error, "cannot create " + folder.string() + ": " + ec.message());
        const fs::path path = folder / content.file.name;
        // why is filled only by WriteImage; a failed text write reports just the path.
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
    // The folder sits in the target's parent, so the later renames stay on one file system. For
    // /tmp/pfx and tag new, the pattern is /tmp/.pfx.new.XXXXXX.
    std::string pattern = (target.parent_path() / name).string();
    // mkdtemp replaces the X's in place and creates the folder; on failure it returns null and
    // sets errno, which the callers report.
    if (!::mkdtemp(pattern.data()))
        return false;
    made = pattern;
    return true;
}

} // namespace

// Builds all of Contents, pictures included, and keeps only their descriptions.
std::vector<SampleFile> Files()
{
    std::vector<SampleFile> files;
    for (const Content& content : Contents())
        files.push_back(content.file);
    return files;
}

// Wraps the text in quotes. ASCII passes through except backslash and quote, which are escaped,
// and \n, \r and \t, which get their letter escapes. Other control characters and DEL become \x
// and four hex digits, so 0x01 is written as \x0001.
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
        // A zero length marks a broken sequence. It becomes U+FFFD and only one byte is skipped,
        // so each following stray byte is tried again.
        const std::size_t length = platform::DecodeUtf8(utf8, i, code);
        if (length == 0) {
            hex(0xFFFD);
            ++i;
            continue;
        }
        i += length;
        // Code points above the BMP become a UTF-16 surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00.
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
    // Every line is fixed except the Cache value. Each doubled backslash in these literals writes
    // two backslashes, the registry file's escaped form of one.
    std::string text =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n"
        "\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
        "#time=1da0b1c2d3e4f50\n"
        "\"AppData\"=\"C:\\\\users\\\\sample\\\\AppData\\\\Roaming\"\n";
    // The only caller-supplied text, passed through QuoteRegString.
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
    // The path is made absolute and normalised so its parent and file name are well defined; a
    // result such as "/" has no file name and is refused.
    const fs::path target = fs::absolute(fs::path(dir), ec).lexically_normal();
    if (ec || !target.has_filename())
        return Fail(error, "not a usable folder name: " + dir);

    // symlink_status does not follow links, so a symlink at the target counts as not a folder and
    // is refused.
    const fs::file_status status = fs::symlink_status(target, ec);
    const bool exists = fs::exists(status);
    if (exists) {
        if (!fs::is_directory(status))
            return Fail(error, target.string() + " exists and is not a folder");
        const bool empty = fs::is_empty(target, ec);
        if (ec)
            return Fail(error, "cannot read " + target.string() + ": " + ec.message());
        // Only an empty folder, or one holding the marker, may be replaced; anything else is left
        // as it is.
        if (!empty && !fs::exists(target / MarkerName))
            return Fail(error, target.string() + " holds other files; not replacing it");
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Fail(error, "cannot create " + target.parent_path().string() + ": " + ec.message());

    fs::path staging;
    // The new prefix is built in a sibling folder first, so the target is untouched if building
    // fails.
    if (!MakeSibling(target, "new", staging))
        return Fail(error, "cannot create a folder beside " + target.string() + ": " + std::strerror(errno));
    // mkdtemp made it private; a prefix is an ordinary folder.
    fs::permissions(staging,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
    // A failed build removes the half-filled staging folder; Populate has already set error.
    if (!Populate(staging, error)) {
        fs::remove_all(staging, ec);
        return false;
    }

    // Swap the new content in; the old one is only deleted once the new one
    // is in place.
    fs::path old;
    if (exists) {
        // mkdtemp leaves old as an empty folder, and POSIX rename lets a directory replace an
        // empty one, so the target can be moved onto it.
        if (!MakeSibling(target, "old", old)) {
            const std::string why = std::strerror(errno);
            fs::remove_all(staging, ec);
            return Fail(error, "cannot create a folder beside " + target.string() + ": " + why);
        }
        fs::rename(target, old, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove_all(staging, ec);
            // old is still empty here, so remove is enough to delete it.
            fs::remove(old, ec);
            return Fail(error, "cannot move the earlier sample aside: " + why);
        }
    }
    // Between the two renames the target path briefly does not exist.
    fs::rename(staging, target, ec);
    if (ec) {
        const std::string why = ec.message();
        // If the new folder cannot be put in place, the earlier one is moved back before staging
        // is removed.
        if (exists)
            fs::rename(old, target, ec);
        fs::remove_all(staging, ec);
        return Fail(error, "cannot put the sample in place: " + why);
    }
    // The earlier sample is deleted only after the new one is in place.
    if (exists)
        fs::remove_all(old, ec);
    return true;
}

} // namespace sampleprefix
