// The export: naming, copying and reporting, then the folder dialog that
// runs it from the main window.

#include "DirForm.h"
#include "ImageExport.h"
#include "MAinModule.h"
#include "MainForm.h"
#include "MountList.h"
#include "MousePointer.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "WinePrefixFixture.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using uitest::Child;

// Reads the whole file in binary mode so the bytes compare exactly; a file that cannot be opened
// yields nothing, so the result is an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first so a test can write straight into a nested path such as
// cache/A/name; binary mode keeps the text byte for byte.
void WriteFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Without the content flag the destination is the folder, a "/" and the name minus its last three
// characters plus "png". For example "pic.bin" loses "bin" and gives "pic.png", and "abc" loses
// everything and gives "/d/png". Names under three characters, the empty one included, give no
// destination.
TEST(ExportDestination, DropsTheLastThreeCharactersAndAddsPng)
{
    // A destination of nullopt marks a name too short to build a destination from.
    struct Case {
        const char* folder;
        const char* name;
        std::optional<std::string> destination;
    };
    // The UTF-8 rows count characters. "bär.bïn" is seven characters, so dropping "bïn" leaves
    // "bär.", while "€€" is six bytes but only two characters and so has no destination.
    const Case cases[] = {
        {"/d", "pic.bin", "/d/pic.png"},
        {"/d", "PIC.BIN", "/d/PIC.png"},
        {"/", "pic.bin", "//pic.png"},      // the separator is added even after a root
        {"/d/", "pic.bin", "/d//pic.png"},
        {"/d", "abc", "/d/png"},
        {"/d", "ab", std::nullopt},
        {"/d", "", std::nullopt},
        {"/d", "b\xc3\xa4r.b\xc3\xafn", "/d/b\xc3\xa4r.png"},  // characters, not bytes
        {"/d", "\xe2\x82\xac\xe2\x82\xac", std::nullopt},
    };
    // The streamed folder and name tell which row of the table failed.
    for (const Case& c : cases)
        EXPECT_EQ(ImageExport::ExportDestination(c.folder, c.name), c.destination) << c.folder << " " << c.name;
}

// With the content flag set, the whole name is kept and ".png" is appended, but an empty name
// still gives nothing. The false case applies the three-character rule: "logo[0]" loses "[0]".
TEST(ExportDestination, FilesFoundByContentKeepTheirNameAndGainPng)
{
    EXPECT_EQ(ImageExport::ExportDestination("/d", "logo[0]", true), "/d/logo[0].png");
    EXPECT_EQ(ImageExport::ExportDestination("/d", "ab", true), "/d/ab.png");
    EXPECT_EQ(ImageExport::ExportDestination("/d", "", true), std::nullopt);
    EXPECT_EQ(ImageExport::ExportDestination("/d", "logo[0]", false), "/d/logopng");  // what the name rule alone would give
    // The number goes in as " (n)" just before ".png", or before a bare "png" when the name had no
    // dot, as "abcpng" shows.
    EXPECT_EQ(ImageExport::NumberedDestination("/d/smiley[1].png", 2), "/d/smiley[1] (2).png");
    EXPECT_EQ(ImageExport::NumberedDestination("/d/abcpng", 3), "/d/abc (3)png");
}

// Fills slots 1.. of the image table with files in a temporary cache.
class ExportImagesTest : public ::testing::Test {
protected:
    // Writes content to cache/folder/name only when content is non-null, so a null content leaves
    // a record whose file does not exist. The record is then stored at that slot of the image
    // table.
    void Slot(std::int16_t slot, const std::string& folder, const std::string& name, const char* content,
              FoundBy found = FoundBy::Name)
    {
        const std::string folderPath = cache.Path() + "/" + folder;
        const std::string fullPath = folderPath + "/" + name;
        if (content)
            WriteFile(fullPath, content);
        ImageRecord record;
        record.FileName = name;
        record.FullPath = fullPath;
        record.FolderPath = folderPath;
        record.Found = found;
        // The table is indexed by size_t, hence the cast from the 16-bit slot number.
        MAinModule::ImageRecords[static_cast<std::size_t>(slot)] = record;
    }

    // Installing the recording box for the fixture's lifetime captures the message boxes that
    // ReportExport shows instead of opening them.
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir cache;
    testsupport::TempDir target;
};

// Trace: slot 1 becomes same.png. Slot 3 clashes and becomes "same (2).png", replacing the older
// numbered file because this export had not written that name. Slot 4 replaces the older LOUD.png.
// Slot 5 has the same content as slot 1 and is skipped. Slot 6 was found by content and keeps its
// name.
TEST_F(ExportImagesTest, CopiesTickedEntriesInOrderAndLosesNoPictureToANameClash)
{
    Slot(1, "A", "same.bin", "first");
    Slot(2, "A", "skipped.bin", "not ticked");
    Slot(3, "B", "same.bin", "second");
    Slot(4, "B", "LOUD.BIN", "upper case");
    Slot(5, "C", "same.bin", "first");  // the same picture again: not written twice
    Slot(6, "C", "logo[0]", "found by content", FoundBy::Content);
    WriteFile(target.Path() + "/LOUD.png", "an older file");
    WriteFile(target.Path() + "/same (2).png", "an older numbered file");
    // Element i of the ticked list stands for slot i + 1, so slot 2 is the unticked one.
    const std::vector<bool> ticked{true, false, true, true, true, true};
    const std::string t = target.Path();

    // Twice: a second export gives the same files, replacing the first one's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // In the second round the files from the first round are overwritten in place, not
        // numbered, so numbering only avoids names written by this same export.
        const auto result = ImageExport::ExportImages(ticked, t);

        EXPECT_TRUE(result.Succeeded());
        EXPECT_EQ(result.copied, (std::vector<std::string>{t + "/same.png", t + "/same (2).png", t + "/LOUD.png",
                                                            t + "/logo[0].png"}));
        // Skipped entries are given by their zero-based position in the ticked list; position 4 is
        // slot 5.
        EXPECT_EQ(result.skipped, std::vector<std::int32_t>{4});
        EXPECT_EQ(ReadFile(t + "/same.png"), "first");
        EXPECT_EQ(ReadFile(t + "/same (2).png"), "second");
        EXPECT_EQ(ReadFile(t + "/LOUD.png"), "upper case");
        EXPECT_EQ(ReadFile(t + "/logo[0].png"), "found by content");
        EXPECT_FALSE(fs::exists(t + "/skipped.png"));
        // Four entries in all shows that the two older files were overwritten rather than kept
        // alongside the new ones.
        EXPECT_EQ(std::distance(fs::directory_iterator(t), fs::directory_iterator()), 4);
        EXPECT_EQ(platform::MousePointer(), platform::vbDefault);

        boxes.shown.clear();
        // ReportExport returns true when nothing failed; style 64 with the title "Information" is
        // the success box.
        EXPECT_TRUE(ImageExport::ReportExport(result));
        EXPECT_EQ(boxes.shown, (std::vector<platform::RecordingMessageBox::Entry>{
                                   {"Images copied successfully!", 64, "Information"}}));
    }
}

// Trace: slot 1 takes "pic (2).png" under its own name. Slot 2 takes pic.png. Slot 3 would take
// "(2)", but that name is already written, so it steps to "(3)". Slot 4 then gets "(4)". Slot 5
// repeats slot 3's content and is skipped.
TEST_F(ExportImagesTest, NumberingStepsOverNamesThisExportAlreadyWrote)
{
    // A cached file may itself carry the name a number would give.
    Slot(1, "A", "pic (2).bin", "own name");
    Slot(2, "A", "pic.bin", "one");
    Slot(3, "B", "pic.bin", "two");
    Slot(4, "C", "pic.bin", "three");
    Slot(5, "D", "pic.bin", "two");

    const auto result = ImageExport::ExportImages({true, true, true, true, true}, target.Path());

    const std::string t = target.Path();
    EXPECT_EQ(result.copied,
              (std::vector<std::string>{t + "/pic (2).png", t + "/pic.png", t + "/pic (3).png", t + "/pic (4).png"}));
    EXPECT_EQ(result.skipped, std::vector<std::int32_t>{4});
    EXPECT_EQ(ReadFile(t + "/pic (2).png"), "own name");
    EXPECT_EQ(ReadFile(t + "/pic (3).png"), "two");
    EXPECT_EQ(ReadFile(t + "/pic (4).png"), "three");
}

// A missing source and a name too short to convert each fail alone, the copies after them are
// still made, and the existing gone.png is left untouched.
TEST_F(ExportImagesTest, FailedCopiesAreNamedAndTheOthersStillMade)
{
    Slot(1, "A", "good.bin", "good");
    Slot(2, "A", "gone.bin", nullptr);  // deleted since the search
    Slot(3, "A", "ab", "too short a name");
    Slot(4, "A", "late.bin", "late");
    WriteFile(target.Path() + "/gone.png", "keep me");

    const auto result = ImageExport::ExportImages({true, true, true, true}, target.Path());

    EXPECT_EQ(result.copied, (std::vector<std::string>{target.Path() + "/good.png", target.Path() + "/late.png"}));
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].fileName, "gone.bin");
    EXPECT_EQ(result.failures[1].fileName, "ab");
    EXPECT_EQ(ReadFile(target.Path() + "/gone.png"), "keep me");

    // A failure makes ReportExport return false and show style 16 titled "Error". The count "2 of
    // 4" counts ticked entries, and each failure line pairs the file name with its reason.
    EXPECT_FALSE(ImageExport::ReportExport(result));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.shown[0].style, 16);
    EXPECT_EQ(boxes.shown[0].prompt, "2 of 4 images could not be copied to " + target.Path() +
                                         ":\rgone.bin: No such file or directory\r"
                                         "ab: the name is too short to make a .png name from\r");
    // A long list is cut short for the window's box.
    EXPECT_EQ(ImageExport::FailureText(result, 1), "2 of 4 images could not be copied to " + target.Path() +
                                                       ":\rgone.bin: No such file or directory\rand 1 more.\r");
}

TEST_F(ExportImagesTest, NothingTickedCopiesNothingAndSucceeds)
{
    Slot(1, "A", "one.bin", "one");
    const auto result = ImageExport::ExportImages({false}, target.Path());
    EXPECT_TRUE(result.Succeeded());
    EXPECT_TRUE(result.copied.empty());
    EXPECT_TRUE(fs::is_empty(target.Path()));
}

// The destination folder is never created, so its single ticked entry fails.
TEST_F(ExportImagesTest, FolderThatDoesNotExistFailsEveryEntry)
{
    Slot(1, "A", "one.bin", "one");
    // Only one entry is ticked, so one failure here means every ticked entry failed.
    const auto result = ImageExport::ExportImages({true}, target.Path() + "/missing");
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_FALSE(fs::exists(target.Path() + "/missing"));
}

// Entries changed since the search, and a destination that is no file: each
// is refused on its own, nothing is waited on, and the other copies are made.
TEST_F(ExportImagesTest, OnlyRegularFilesAreCopiedAndOnlyOverRegularFiles)
{
    WriteFile(cache.Path() + "/secret.txt", "not in the cache");
    Slot(1, "A", "swapped.bin", "cached");
    fs::remove(cache.Path() + "/A/swapped.bin");
    // The cached file is replaced by a symbolic link to a file outside the cache, which must be
    // refused rather than followed.
    fs::create_symlink(cache.Path() + "/secret.txt", cache.Path() + "/A/swapped.bin");
    Slot(2, "A", "fifo.bin", nullptr);
    // A FIFO with no writer would block a read open, so the source must be refused before it is
    // opened.
    ASSERT_EQ(::mkfifo((cache.Path() + "/A/fifo.bin").c_str(), 0600), 0);  // no writer
    Slot(3, "A", "busy.bin", "busy");
    // A FIFO with no reader at the destination would block a write open; it is refused and left in
    // place.
    ASSERT_EQ(::mkfifo((target.Path() + "/busy.png").c_str(), 0600), 0);  // no reader
    Slot(4, "A", "fine.bin", "fine");

    ::alarm(20);  // a copy that waited on a FIFO would hang the run: end it instead
    // If the alarm fires, its default action ends the process, so a hang turns into a failed run
    // instead of a stuck one.
    const auto result = ImageExport::ExportImages({true, true, true, true}, target.Path());
    ::alarm(0);

    EXPECT_EQ(result.copied, std::vector<std::string>{target.Path() + "/fine.png"});
    ASSERT_EQ(result.failures.size(), 3u);
    EXPECT_EQ(result.failures[0].reason, "Is a symbolic link");
    EXPECT_EQ(result.failures[1].reason, "Not a regular file");
    EXPECT_EQ(result.failures[2].reason,
              target.Path() + "/busy.png is a FIFO, not a regular file; it was left as it is");
    EXPECT_FALSE(fs::exists(target.Path() + "/swapped.png"));
    EXPECT_FALSE(fs::exists(target.Path() + "/fifo.png"));
    EXPECT_TRUE(fs::is_fifo(target.Path() + "/busy.png"));
    // The two entries left are fine.png and the untouched busy.png FIFO.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), fs::directory_iterator()), 2);
}

// The pseudo file systems and both /run tmpfs mounts are dropped, but /tmp is kept, so the filter
// does not go by type alone. The "\040" escape decodes to a space, and the duplicate /home line
// gives one entry.
TEST(MountList, SkipsPseudoFileSystemsAndPutsTheCurrentOneFirst)
{
    const char* const mounts =
        "proc /proc proc rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "devpts /dev/pts devpts rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n";
    // The mount that holds the given path comes first, and the rest follow in sorted order:
    // "/media/usb stick" comes before "/tmp" even though it appears later in the text.
    EXPECT_EQ(MountList::ParseMountPoints(mounts, "/home/me/Pictures"),
              (std::vector<std::string>{"/home", "/", "/media/usb stick", "/tmp"}));
    // Matching goes by whole path components, so "/homework" lies under "/" and not under "/home".
    EXPECT_EQ(MountList::ParseMountPoints(mounts, "/homework"),
              (std::vector<std::string>{"/", "/home", "/media/usb stick", "/tmp"}));
    EXPECT_EQ(MountList::ParseMountPoints(mounts, "/media/usb stick/x"),
              (std::vector<std::string>{"/media/usb stick", "/", "/home", "/tmp"}));
}

// The dialog, opened from the main window after a search.
class DirFormTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the box service, the prefix and its cache exist
    // before the MainForm member. The files are made here, before the search that expects all
    // three.
    void SetUp() override
    {
        prefix.MakeFile("cache/Content.IE5/A/one.bin", "one");
        prefix.MakeFile("cache/Content.IE5/A/two.bin", "two");
        prefix.MakeFile("cache/Content.IE5/B/one.bin", "later one");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        Child<QPushButton>(form, "SearchButton").click();
        ASSERT_EQ(List().count(), 3);
        // The inner folder exists so the dialog tests can double-click into it.
        fs::create_directories(target.Path() + "/inner");
    }

    CheckListBox& List() { return Child<CheckListBox>(form, "ImageList"); }
    // Presses Save, runs action in the dialog and waits until it has closed.
    void Save(std::function<void(QDialog&)> action)
    {
        uitest::OnNextModal(std::move(action));
        Child<QPushButton>(form, "SaveButton").click();
    }
    static FolderListBox& Folders(QDialog& dialog) { return Child<FolderListBox>(dialog, "DirList"); }

    // Besides recording each box, this box notes whether the folder dialog was still open when the
    // box appeared.
    uitest::DialogAwareMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::WinePrefixFixture prefix;
    std::string ie5 = prefix.MakeCache("cache");
    testsupport::TempDir target;
    MainForm form;
};

// Rows 0 and 2 hold A/one.bin and B/one.bin, so the second copy clashes and becomes "one (2).png",
// while the unticked two.bin is not copied.
TEST_F(DirFormTest, OkCopiesTheTickedEntriesIntoTheCurrentFolderThenReports)
{
    List().SetSelected(0, true);
    List().SetSelected(2, true);
    List().setCurrentRow(1);  // the highlighted entry plays no part
    bool startedAtCurrentFolder = false;
    QString firstDrive;
    Save([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select Directory");
        EXPECT_EQ(dialog.size(), QSize(281, 305));
        startedAtCurrentFolder = Folders(dialog).Path() == QDir::currentPath();
        firstDrive = Child<QComboBox>(dialog, "DriveList").itemText(0);
        ASSERT_TRUE(Folders(dialog).SetPath(QString::fromStdString(target.Path())));
        // A double click enters a sub-folder; Path follows it.
        QTreeWidgetItem* inner = Folders(dialog).findItems("inner", Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(inner, nullptr);
        const QPoint at = Folders(dialog).visualItemRect(inner).center();
        QTest::mouseClick(Folders(dialog).viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(Folders(dialog).Path().toStdString(), target.Path());  // one click only highlights
        QTest::mouseDClick(Folders(dialog).viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(Folders(dialog).Path().toStdString(), target.Path() + "/inner");
        Child<QPushButton>(dialog, "OkButton").click();
    });

    EXPECT_TRUE(startedAtCurrentFolder);
    // The drive list's first item is the first mounted file system in MountedFileSystems' order.
    EXPECT_EQ(firstDrive.toStdString(), MountList::MountedFileSystems().front());
    EXPECT_EQ(ReadFile(target.Path() + "/inner/one.png"), "one");
    EXPECT_EQ(ReadFile(target.Path() + "/inner/one (2).png"), "later one");
    EXPECT_FALSE(fs::exists(target.Path() + "/inner/two.png"));
    EXPECT_EQ(boxes.boxes.shown,
              (std::vector<platform::RecordingMessageBox::Entry>{{"Images copied successfully!", 64, "Information"}}));
    // The single report box appeared only after the dialog had closed.
    EXPECT_EQ(boxes.dialogOpen, std::vector<bool>{false});
    // The export leaves the ticks as they were.
    EXPECT_EQ(List().TickedEntries(), (std::vector<bool>{true, false, true}));
}

// With nothing ticked, OK still reports success, and the target keeps only its inner folder.
TEST_F(DirFormTest, WithNothingTickedOkStillReportsSuccess)
{
    Save([&](QDialog& dialog) {
        Folders(dialog).SetPath(QString::fromStdString(target.Path()));
        QTest::keyClick(&Folders(dialog), Qt::Key_Return);  // Enter presses OK
    });
    EXPECT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(fs::directory_iterator(target.Path())->path().filename(), "inner");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), fs::directory_iterator()), 1);
}

// Esc leaves the dialog open, while Cancel and the close box both shut it without copying or
// reporting anything.
TEST_F(DirFormTest, CancelCloseBoxAndEscCopyNothing)
{
    List().SetSelected(0, true);
    bool stillOpenAfterEsc = false;
    Save([&](QDialog& dialog) {
        Folders(dialog).SetPath(QString::fromStdString(target.Path()));
        QTest::keyClick(&Folders(dialog), Qt::Key_Escape);
        stillOpenAfterEsc = dialog.isVisible();
        Child<QPushButton>(dialog, "CancelButton").click();
    });
    EXPECT_TRUE(stillOpenAfterEsc);

    Save([&](QDialog& dialog) {
        Folders(dialog).SetPath(QString::fromStdString(target.Path()));
        dialog.close();
    });
    EXPECT_TRUE(boxes.boxes.shown.empty());
    EXPECT_FALSE(fs::exists(target.Path() + "/one.png"));
}

// Choosing a drive whose path opens moves the folder list there. One that cannot be opened leaves
// the path unchanged and sets the combo back to the previous item, and SetPath on a file returns
// false.
TEST_F(DirFormTest, PickingADriveMovesTheFolderListUnlessItCannotBeOpened)
{
    Save([&](QDialog& dialog) {
        FolderListBox& folders = Folders(dialog);
        auto& drives = Child<QComboBox>(dialog, "DriveList");
        // Stand-ins for two more mounted file systems, one of them gone.
        drives.addItem(QString::fromStdString(target.Path()));
        drives.addItem(QString::fromStdString(target.Path() + "/unplugged"));

        drives.setCurrentIndex(drives.count() - 2);
        EXPECT_EQ(folders.Path().toStdString(), target.Path());
        drives.setCurrentIndex(drives.count() - 1);
        EXPECT_EQ(folders.Path().toStdString(), target.Path());
        EXPECT_EQ(drives.currentIndex(), drives.count() - 2);

        EXPECT_FALSE(folders.SetPath(QString::fromStdString(ie5 + "/A/one.bin")));
        EXPECT_EQ(folders.Path().toStdString(), target.Path());
        dialog.reject();
    });
}

// The removed source fails, two.bin is still copied, and the error box names the failed file.
TEST_F(DirFormTest, FailedCopyIsReportedInsteadOfSuccess)
{
    List().SetSelected(0, true);
    List().SetSelected(1, true);
    fs::remove(ie5 + "/A/one.bin");
    Save([&](QDialog& dialog) {
        Folders(dialog).SetPath(QString::fromStdString(target.Path()));
        Child<QPushButton>(dialog, "OkButton").click();
    });
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.boxes.shown[0].style, 16);
    EXPECT_NE(boxes.boxes.shown[0].prompt.find("one.bin:"), std::string::npos);
    EXPECT_EQ(ReadFile(target.Path() + "/two.png"), "two");
}

} // namespace
