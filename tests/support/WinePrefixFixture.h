#pragma once
// A temporary Wine prefix for tests: dosdevices/c: links to ../drive_c, and
// $WINEPREFIX names the prefix for as long as the fixture lives. The user.reg
// and the folders and files on C: are what the test makes.

#include "ScopedEnv.h"
#include "TempDir.h"

#include <string>
#include <string_view>

namespace testsupport {

class WinePrefixFixture {
public:
    WinePrefixFixture();

    const std::string& Prefix() const { return dir_.Path(); }
    // The native path of C:\<relative> ('/'-separated) through the drive
    // link, as the program's path mapping spells it.
    std::string OnDriveC(std::string_view relative = {}) const;

    // user.reg with the Shell Folders key holding "Cache"=windowsPath.
    void SetCacheValue(std::string_view windowsPath);
    // user.reg with exactly this text.
    void WriteUserReg(std::string_view text);

    // Makes C:\<cacheRoot>\Content.IE5 and points "Cache" at C:\<cacheRoot>;
    // returns the native path of the Content.IE5 folder.
    std::string MakeCache(std::string_view cacheRoot = "cache");

    // Folders and files on C: (parents made as needed); return native paths.
    std::string MakeFolder(std::string_view relative);
    std::string MakeFile(std::string_view relative, std::string_view content = {});
    // count empty files "<stem>0000.bin", "<stem>0001.bin", ... in a folder on C:.
    void MakeFiles(std::string_view folder, int count, std::string_view stem = "img");

private:
    TempDir dir_;
    ScopedEnv env_;
};

} // namespace testsupport
