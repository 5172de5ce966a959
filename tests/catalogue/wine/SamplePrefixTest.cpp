/*
 * Checks the sample Wine prefix writer against the cached-image search. One test writes a prefix,
 * points WINEPREFIX at it and runs FindCachedImages with message boxes captured. It then compares
 * the records found with the sample files marked as searched. The other test checks that writing
 * again replaces an earlier sample entirely, while a directory that Write did not create is
 * refused and left as it was.
 */
#include "SamplePrefix.h"

#include "FileList.h"
#include "FolderList.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// Decodes the whole file into an RGBA buffer sized by PNG_IMAGE_SIZE, using libpng's simplified
// API. It returns true only when both the header read and the full pixel read succeed, so a file
// that is named like a picture but holds other bytes yields false.
bool DecodesAsPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

TEST(SamplePrefix, TheSearchFindsItsPicturesAndNotItsDecoys)
{
    testsupport::TempDir dir;
    const std::string root = dir.Path() + "/prefix";
    std::string error;
    ASSERT_TRUE(sampleprefix::Write(root, &error)) << error;
    testsupport::ScopedEnv wine("WINEPREFIX", root);
    // While installed, the recording box catches every message box the search shows, so it lands
    // in boxes.shown and not on screen.
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed(boxes);
    platform::FolderList Dir1;
    platform::FileList File1("*.bin");

    MAinModule::FindCachedImages(Dir1, File1);

    EXPECT_TRUE(boxes.shown.empty());
    std::vector<std::string> found;
    // Image records are numbered from 1 up to ImageCount; at() throws rather than reading past the
    // vector.
    for (std::int32_t slot = 1; slot <= MAinModule::ImageCount; ++slot) {
        const ImageRecord& record = MAinModule::ImageRecords.at(static_cast<std::size_t>(slot));
        // Only the folder's last path component and the file name are compared, because the cache
        // folders sit under a temporary root.
        found.push_back(record.FolderPath.substr(record.FolderPath.rfind('/') + 1) + "/" + record.FileName);
    }
    std::vector<std::string> expected;
    const std::string cacheRoot = root + "/drive_c/users/sample/AppData/Local/Microsoft/Windows/Temporary Internet Files/";
    for (const sampleprefix::SampleFile& file : sampleprefix::Files()) {
        const std::string path = cacheRoot + file.folder + "/" + file.name;
        // Each sample file must decode as PNG exactly when it is marked png, so the decoys really
        // are not pictures. The expected list follows the order of Files(), so the search must
        // report in that same order.
        EXPECT_EQ(DecodesAsPng(path), file.png) << path;
        if (file.searched)
            expected.push_back(file.folder.substr(file.folder.rfind('/') + 1) + "/" + file.name);
    }
    EXPECT_EQ(found, expected);
}

TEST(SamplePrefix, ReplacesAnEarlierSampleButNoOtherFolder)
{
    testsupport::TempDir dir;
    const std::string root = dir.Path() + "/prefix";
    ASSERT_TRUE(sampleprefix::Write(root));
    // A stray file from a previous write must not survive the second Write.
    std::ofstream(root + "/drive_c/leftover.txt") << "from an earlier run";
    std::string error;
    ASSERT_TRUE(sampleprefix::Write(root, &error)) << error;
    EXPECT_FALSE(fs::exists(root + "/drive_c/leftover.txt"));
    EXPECT_TRUE(fs::is_regular_file(root + "/user.reg"));
    // Nothing is left beside it from the swap.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"prefix"});

    const std::string foreign = dir.Path() + "/home";
    fs::create_directory(foreign);
    std::ofstream(foreign + "/keep.txt") << "mine";
    // A non-empty directory that Write did not create must be refused with an error containing
    // "not replacing", keeping its file and gaining no user.reg.
    EXPECT_FALSE(sampleprefix::Write(foreign, &error));
    EXPECT_NE(error.find("not replacing"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(foreign + "/keep.txt"));
    EXPECT_FALSE(fs::exists(foreign + "/user.reg"));
}

} // namespace
