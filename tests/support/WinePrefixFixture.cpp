/*
 * Builds a throwaway Wine prefix in a TempDir and points WINEPREFIX at it while the fixture lives.
 * Files and folders are written directly under drive_c, but each path handed back goes through the
 * dosdevices/c: link, and MakeCache turns a relative folder into the Windows path stored in
 * user.reg.
 */
#include "WinePrefixFixture.h"

#include "SamplePrefix.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// Closing before checking the stream catches errors that only show when the data is flushed; an
// existing file is truncated.
void WriteFile(const fs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// env_ is built after dir_ because it is declared after it, so the folder exists before WINEPREFIX
// names it.
WinePrefixFixture::WinePrefixFixture() : env_("WINEPREFIX", dir_.Path())
{
    fs::create_directories(fs::path(Prefix()) / "drive_c");
    fs::create_directories(fs::path(Prefix()) / "dosdevices");
    // The relative target resolves from dosdevices, so the link works wherever the temporary
    // folder lies.
    fs::create_directory_symlink("../drive_c", fs::path(Prefix()) / "dosdevices" / "c:");
}

std::string WinePrefixFixture::OnDriveC(std::string_view relative) const
{
    // With an empty relative this is ".../dosdevices/c:" with no trailing slash.
    std::string path = Prefix() + "/dosdevices/c:";
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    return path;
}

void WinePrefixFixture::SetCacheValue(std::string_view windowsPath)
{
    WriteUserReg(sampleprefix::UserRegText(windowsPath));
}

void WinePrefixFixture::WriteUserReg(std::string_view text) { WriteFile(fs::path(Prefix()) / "user.reg", text); }

std::string WinePrefixFixture::MakeCache(std::string_view cacheRoot)
{
    // For example, "cache/sub" becomes "C:\cache\sub".
    std::string windowsPath = "C:\\";
    for (const char c : cacheRoot)
        windowsPath += c == '/' ? '\\' : c;
    SetCacheValue(windowsPath);
    return MakeFolder(std::string(cacheRoot) + "/Content.IE5");
}

std::string WinePrefixFixture::MakeFolder(std::string_view relative)
{
    fs::create_directories(fs::path(Prefix()) / "drive_c" / relative);
    return OnDriveC(relative);
}

std::string WinePrefixFixture::MakeFile(std::string_view relative, std::string_view content)
{
    const fs::path path = fs::path(Prefix()) / "drive_c" / relative;
    fs::create_directories(path.parent_path());
    WriteFile(path, content);
    return OnDriveC(relative);
}

void WinePrefixFixture::MakeFiles(std::string_view folder, int count, std::string_view stem)
{
    const fs::path base = fs::path(Prefix()) / "drive_c" / folder;
    fs::create_directories(base);
    for (int i = 0; i < count; ++i) {
        char name[32];
        // For example, stem "img" and i = 12 give "img0012.bin"; numbers past 9999 take five
        // digits and still fit in name.
        std::snprintf(name, sizeof name, "%04d.bin", i);
        WriteFile(base / (std::string(stem) + name), {});
    }
}

} // namespace testsupport
