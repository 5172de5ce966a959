#include "WinePaths.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace platform;
using testfiles::ScopedEnv;
using testfiles::TempDir;
namespace fs = std::filesystem;

namespace {

// A Wine prefix whose C: drive is the usual link to ../drive_c.
class WinePathsTest : public ::testing::Test {
protected:
    WinePathsTest() : env_("WINEPREFIX", prefix_.str())
    {
        fs::create_directories(prefix_.path() / "dosdevices");
        fs::create_directories(prefix_.path() / "drive_c/users/Bob/AppData/Local");
        fs::create_directories(prefix_.path() / "drive_c/Temp");
        fs::create_directories(prefix_.path() / "drive_c/temp");
        fs::create_directory_symlink("../drive_c", prefix_.path() / "dosdevices/c:");
        drive_ = prefix_.str() + "/dosdevices/c:";
    }

    TempDir prefix_;
    ScopedEnv env_;
    std::string drive_;
};

} // namespace

TEST_F(WinePathsTest, MapsDrivePathsThroughDosdevices)
{
    const struct {
        const char* windows;
        std::string native;
    } cases[] = {
        {"C:\\users\\bob\\appdata\\LOCAL", drive_ + "/users/Bob/AppData/Local"},
        {"c:\\USERS\\Bob\\AppData", drive_ + "/users/Bob/AppData"},
        {"C:\\temp", drive_ + "/temp"},   // the exact name wins
        {"C:\\Temp", drive_ + "/Temp"},
        {"C:\\TEMP", drive_ + "/Temp"},   // otherwise the first match in byte order
        {"C:", drive_},
        {"C:\\", drive_},
        {"C:\\\\users\\\\bob\\", drive_ + "/users/Bob"},  // empty components collapse
        {"C:/users/bob", drive_ + "/users/Bob"},
        {"C:\\users\\.\\bob\\..\\..\\..\\users", drive_ + "/users"},  // never above the drive
        // Missing components stay as written, and so does everything below them.
        {"C:\\users\\bob\\NoSuch\\appdata", drive_ + "/users/Bob/NoSuch/appdata"},
        {"D:\\x", prefix_.str() + "/dosdevices/d:/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapWindowsPath(c.windows), c.native) << c.windows;
    // The mapped path leads to the folder inside drive_c.
    EXPECT_EQ(fs::canonical(MapWindowsPath("C:\\USERS\\BOB")), fs::canonical(prefix_.path() / "drive_c/users/Bob"));
}

TEST_F(WinePathsTest, PathsWithoutADriveStartAtTheRoot)
{
    const std::string tmp = prefix_.str();  // an absolute path with no backslash
    std::string windows = tmp;
    for (char& c : windows)
        c = c == '/' ? '\\' : c;
    EXPECT_EQ(MapWindowsPath(windows + "\\DRIVE_C\\Users"), tmp + "/drive_c/users");
    EXPECT_EQ(MapWindowsPath("\\Content.IE5"), "/Content.IE5");
    EXPECT_EQ(MapWindowsPath("\\"), "/");
}

TEST_F(WinePathsTest, NativePathsPassUnchanged)
{
    for (const char* native : {"/home/bob/x", "/tmp/a\\b", "relative/file", "name.bin", ""})
        EXPECT_EQ(MapWindowsPath(native), native);
}
