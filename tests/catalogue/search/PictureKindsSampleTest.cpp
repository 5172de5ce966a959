// Every kind of picture in the caches Firefox and Chromium wrote, and in a
// Wine cache that holds the same files without names that say their kind:
// each listed with its kind, exported byte for byte under its kind's
// extension, and previewed as the original file is. Skipped where the sample
// is not beside the project.

#include "ChosenCacheSearch.h"
#include "FileList.h"
#include "FolderList.h"
#include "ImageExport.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "SampleFiles.h"
#include "PicturePreview.h"
#include "RecordPreview.h"
#include "TempDir.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MAinModule::ImageCount;
using MAinModule::ImageRecords;

const fs::path Sample = fs::path(GLINTROVE_SOURCE_DIR) / "../shared/picture-kinds-sample";

using sampletest::Pixels;
using sampletest::ReadAll;

// The sample's pictures by file name (the near misses left out).
std::map<std::string, fs::path> SamplePictures()
{
    std::map<std::string, fs::path> pictures;
    for (const auto& file : fs::directory_iterator(Sample / "pictures"))
        if (!file.path().filename().string().starts_with("nearmiss-"))
            pictures[file.path().filename().string()] = file.path();
    return pictures;
}

// The kind a sample file's name starts with.
PictureKind KindOfSampleName(const std::string& name)
{
    for (const PictureKind kind : AllPictureKinds)
        if (name.starts_with(std::string(KindOption(kind)).substr(0, 3)))
            return kind;
    return PictureKind::Png;
}

// Each record of the table: its kind as the name says, and its preview the
// same pixels as the original file's.
void ExpectListedAndPreviewed(const std::map<std::string, fs::path>& pictures,
                              const std::function<std::string(const ImageRecord&)>& nameOf)
{
    ASSERT_EQ(ImageCount, static_cast<std::int16_t>(pictures.size()));
    for (std::int16_t slot = 1; slot <= ImageCount; ++slot) {
        const ImageRecord& record = ImageRecords[static_cast<std::size_t>(slot)];
        const std::string name = nameOf(record);
        SCOPED_TRACE(name);
        ASSERT_TRUE(pictures.contains(name));
        EXPECT_EQ(record.Picture, KindOfSampleName(name));
        platform::PictureBox fromCache;
        platform::PictureBox fromFile;
        std::string why;
        ASSERT_TRUE(PreviewRecord(record, fromCache, &why)) << why;
        ASSERT_TRUE(LoadPicturePreview(pictures.at(name).string(), fromFile, platform::LinkPolicy::NoFollow, &why));
        EXPECT_EQ(fromCache.WidthPixels(), fromFile.WidthPixels());
        EXPECT_EQ(fromCache.HeightPixels(), fromFile.HeightPixels());
        EXPECT_TRUE(Pixels(fromCache) == Pixels(fromFile));
    }
}

class PictureKindsSampleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(Sample / "pictures"))
            GTEST_SKIP() << "no picture sample";
    }
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    platform::FolderList Dir1;
    platform::FileList File1{"*.bin"};
};

TEST_P(PictureKindsSampleTest, EveryKindIsListedExportedAndPreviewed)
{
    const auto cache = IdentifyCacheFolder((Sample / GetParam()).string());
    ASSERT_TRUE(cache);
    const auto pictures = SamplePictures();

    // PNG alone, as ever: the one PNG.
    ASSERT_EQ(SearchCache(*cache, Dir1, File1), MAinModule::SearchOutcome::Searched);
    ASSERT_EQ(ImageCount, 1);
    EXPECT_EQ(ImageRecords[1].Address.substr(ImageRecords[1].Address.rfind('/') + 1), "png-plain.png");

    ASSERT_EQ(SearchCache(*cache, Dir1, File1, MAinModule::SearchMode::Automatic, PictureKinds::All()),
              MAinModule::SearchOutcome::Searched);
    ExpectListedAndPreviewed(pictures, [](const ImageRecord& record) {
        return record.Address.substr(record.Address.rfind('/') + 1);
    });

    testsupport::TempDir target;
    const auto result =
        ImageExport::ExportImages(std::vector<bool>(static_cast<std::size_t>(ImageCount), true), target.Path());
    ASSERT_TRUE(result.Succeeded());
    ASSERT_EQ(result.copied.size(), pictures.size());
    for (const auto& [name, path] : pictures) {
        const fs::path exported = fs::path(target.Path()) / name;
        ASSERT_TRUE(fs::exists(exported)) << name;
        EXPECT_TRUE(ReadAll(exported) == ReadAll(path)) << name;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(BothBrowsers, PictureKindsSampleTest,
                         ::testing::Values("firefox/cache2", "chromium/Cache_Data"));

// Wine keeps cached files without extension: the pictures are found by their
// content alone, named "<file>.<kind's extension>" by the export.
TEST_F(PictureKindsSampleTest, AWineCacheOfEveryKindIsSearchedByContent)
{
    testsupport::WinePrefixFixture prefix;
    const std::string folder = prefix.MakeCache() + "/0A1B2C3D";
    fs::create_directories(folder);
    const auto pictures = SamplePictures();
    for (const auto& [name, path] : pictures)
        fs::copy_file(path, folder + "/" + name.substr(0, name.rfind('.')) + "[1]");
    for (const auto& file : fs::directory_iterator(Sample / "pictures"))
        if (file.path().filename().string().starts_with("nearmiss-"))
            fs::copy_file(file.path(), folder + "/" + file.path().stem().string() + "[1]");

    ASSERT_EQ(MAinModule::FindCachedImages(Dir1, File1, MAinModule::SearchMode::Automatic, PictureKinds::All()),
              MAinModule::SearchOutcome::Searched);
    std::map<std::string, std::string> fileToSample;
    for (const auto& [name, path] : pictures)
        fileToSample[name.substr(0, name.rfind('.')) + "[1]"] = name;
    ExpectListedAndPreviewed(pictures, [&](const ImageRecord& record) { return fileToSample[record.FileName]; });

    testsupport::TempDir target;
    const auto result =
        ImageExport::ExportImages(std::vector<bool>(static_cast<std::size_t>(ImageCount), true), target.Path());
    ASSERT_TRUE(result.Succeeded());
    for (const auto& [name, path] : pictures) {
        const std::string stem = name.substr(0, name.rfind('.'));
        const std::string exported = stem + "[1]" + std::string(KindExtension(KindOfSampleName(name)));
        EXPECT_TRUE(ReadAll(fs::path(target.Path()) / exported) == ReadAll(path)) << exported;
    }
}

} // namespace
