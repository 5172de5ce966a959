// The main window: its layout and start-up state, and the search.

#include "MainForm.h"

#include "MAinModule.h"
#include "EventPump.h"
#include "MainFormFixture.h"
#include "MousePointer.h"
#include "PngFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using uitest::Child;

// Expected colours: the check box's filled background, and the text of the check box and the
// status line.
const QColor paleBlue(212, 222, 244);
const QColor darkBlue(66, 77, 129);
// The status line's text before any search, also its caption in the layout table.
const QString prompt = QStringLiteral("Press Search to find the Pictures and Emotion Icons...");

// Remembers what a label showed each time it was painted.
class PaintedTexts : public QObject {
public:
    // The label must outlive this filter, since the filter reads its text on every paint.
    explicit PaintedTexts(QLabel& label) : label_(label) { label.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only a change from the last recorded text is kept. For example, paints showing the
        // prompt, the prompt, then "Looking..." twice record two entries.
        if (event->type() == QEvent::Paint && (texts.isEmpty() || texts.back() != label_.text()))
            texts.push_back(label_.text());
        // Returning false lets the paint reach the label as usual.
        return false;
    }
    QStringList texts;

private:
    QLabel& label_;
};

class MainFormTest : public uitest::MainFormFixture {
protected:
    void SetUp() override
    {
        // Each test starts with the window mapped, so the geometry, visibility and painting checks
        // refer to a shown window.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QPushButton& Button(const char* name) { return Child<QPushButton>(form, name); }
    QLabel& Status() { return Child<QLabel>(form, "StatusLabel"); }
    QStringList Entries()
    {
        QStringList texts;
        for (int i = 0; i < List().count(); ++i)
            texts << List().item(i)->text();
        return texts;
    }
};

TEST_F(MainFormTest, StartsEmptyWithTheItemButtonsDisabled)
{
    EXPECT_EQ(form.windowTitle(), "Glintrove");
    // The design's client area under a menu bar: the window grows by the bar.
    const int bar = Child<QWidget>(form, "MenuBar").height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(Child<QWidget>(form, "ClientArea").geometry(), QRect(0, bar, 370, 219));
    EXPECT_EQ(form.minimumSize(), QSize(370, 219 + bar));
    EXPECT_EQ(form.maximumSize(), QSize(370, 219 + bar));
    // Minimize is offered but maximize is not, matching the fixed size.
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(List().count(), 0);
    // ListIndex -1 means there is no current entry.
    EXPECT_EQ(List().ListIndex(), -1);
    for (const char* name : {"PropertiesButton", "SaveButton", "PreviewButton"})
        EXPECT_FALSE(Button(name).isEnabled()) << name;
    for (const char* name : {"SearchButton", "AboutButton"})
        EXPECT_TRUE(Button(name).isEnabled()) << name;
    EXPECT_TRUE(Button("SearchButton").isDefault());

    auto& check = Child<QCheckBox>(form, "AutomaticPreviewCheck");
    EXPECT_EQ(check.checkState(), Qt::Unchecked);
    EXPECT_TRUE(check.autoFillBackground());
    EXPECT_EQ(check.palette().color(check.backgroundRole()), paleBlue);
    EXPECT_EQ(check.palette().color(QPalette::WindowText), darkBlue);

    EXPECT_EQ(Status().text(), prompt);
    EXPECT_EQ(Status().palette().color(QPalette::WindowText), darkBlue);
    EXPECT_FALSE(Status().autoFillBackground());

    // Dir1 and File1 have a place in the layout but stay hidden.
    EXPECT_FALSE(Child<QWidget>(form, "Dir1").isVisible());
    EXPECT_FALSE(Child<QWidget>(form, "File1").isVisible());
    EXPECT_EQ(Child<PreviewWidget>(form, "PreviewPicture").size(), QSize(96, 96));
}

TEST_F(MainFormTest, ControlsSitWhereTheDesignPutsThem)
{
    struct Control {
        const char* name;
        QString caption;  // empty: no caption to check
        QRect geometry;
    };
    const Control controls[] = {
        {"AutomaticPreviewCheck", "Automatic Preview", {8, 168, 113, 17}},
        {"PreviewButton", "&Preview", {272, 128, 89, 25}},
        {"File1", {}, {312, 184, 33, 32}},
        {"Dir1", {}, {272, 184, 33, 36}},
        {"SaveButton", "S&ave selected", {272, 96, 89, 25}},
        {"AboutButton", "&About", {272, 160, 89, 25}},
        {"PropertiesButton", "&Properties", {272, 64, 89, 25}},
        {"PreviewPicture", {}, {16, 64, 96, 96}},
        {"SearchButton", "&Search", {272, 32, 89, 25}},
        {"ImageList", {}, {128, 32, 137, 154}},
        {"StatusLabel", prompt, {8, 200, 353, 17}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const QWidget& widget = Child<QWidget>(form, c.name);
        EXPECT_EQ(widget.geometry(), c.geometry);
        // Only buttons, the check box among them, have their caption compared. The status line is
        // a label, so its prompt is not checked here.
        if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }

    // Tab order: the tab indexes of the design, skipping what takes no focus.
    const char* const order[] = {"SearchButton", "PropertiesButton", "SaveButton",    "AboutButton",
                                 "ImageList",    "PreviewPicture",   "PreviewButton", "AutomaticPreviewCheck"};
    // Walks the focus chain to the next widget that takes Tab focus and is visible in its window.
    // It returns the starting widget if none qualifies. Hidden controls such as Dir1 and File1 are
    // skipped whatever their focus policy.
    const auto nextTabStop = [](const QWidget& from) {
        QWidget* next = from.nextInFocusChain();
        while (next != &from && !(next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(next->window())))
            next = next->nextInFocusChain();
        return next;
    };
    // Each name is paired with the next: seven checks for eight names, with no wrap back to the
    // first.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(nextTabStop(Child<QWidget>(form, order[i])), &Child<QWidget>(form, order[i + 1])) << order[i];
}

TEST_F(MainFormTest, SearchListsEveryFileInCrawlOrderAndReportsTheCount)
{
    // The files are created out of the expected order. The list shows alpha, beta, zeta, following
    // the crawl with A before B, not creation order.
    prefix.MakeFile("cache/Content.IE5/B/zeta.bin");
    prefix.MakeFile("cache/Content.IE5/A/beta.bin");
    prefix.MakeFile("cache/Content.IE5/A/alpha.bin");
    // Installed before the click, because the intermediate texts are only caught if they are
    // painted during the search.
    PaintedTexts painted(Status());

    Button("SearchButton").click();

    EXPECT_EQ(Entries(), (QStringList{"alpha.bin", "beta.bin", "zeta.bin"}));
    for (int i = 0; i < List().count(); ++i)
        EXPECT_EQ(List().item(i)->checkState(), Qt::Unchecked);
    // After a search no entry is ticked and none is current.
    EXPECT_EQ(List().ListIndex(), -1);
    for (const char* name : {"PropertiesButton", "SaveButton", "PreviewButton"})
        EXPECT_TRUE(Button(name).isEnabled()) << name;
    EXPECT_EQ(Status().text(), "Done,3 images found!");
    // The search leaves the mouse pointer back at the default.
    EXPECT_EQ(platform::MousePointer(), platform::vbDefault);
    // Both intermediate texts were painted by the events the search lets through.
    EXPECT_TRUE(painted.texts.contains("Looking for Picture and Emotions Files...")) << painted.texts.join('|').toStdString();
    EXPECT_TRUE(painted.texts.contains("Refreshing Picture and Emotions Files...")) << painted.texts.join('|').toStdString();
    EXPECT_TRUE(boxes.shown.empty());
}

// Records how the search lets pending events run, and runs them as Qt would.
class RecordingPump final : public platform::EventPump {
public:
    // Records each time the search yields. False delivers everything except user input.
    void DeliverPending(bool withInput) override
    {
        calls.push_back(withInput);
        QCoreApplication::processEvents(withInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    std::vector<bool> calls;
};

// The status line repaints during a search, but no click or key is taken
// until the list matches the table again.
TEST_F(MainFormTest, SearchRepaintsButHoldsBackInput)
{
    prefix.MakeFile("cache/Content.IE5/A/alpha.bin");
    RecordingPump pump;
    // For this test's duration the search yields through this pump.
    platform::ScopedEventPump pumpInstalled(pump);
    PaintedTexts painted(Status());

    Button("SearchButton").click();

    // Exactly two yields, both holding input back.
    EXPECT_EQ(pump.calls, (std::vector<bool>{false, false}));
    EXPECT_TRUE(painted.texts.contains("Looking for Picture and Emotions Files..."));
    EXPECT_EQ(Entries(), (QStringList{"alpha.bin"}));
}

TEST_F(MainFormTest, SearchThatFindsNothingStillEnablesTheItemButtons)
{
    // A folder holding only notes.txt gives no entry, yet the item buttons still become enabled.
    prefix.MakeFolder("cache/Content.IE5/empty");
    prefix.MakeFile("cache/Content.IE5/empty/notes.txt");

    Button("SearchButton").click();

    EXPECT_EQ(List().count(), 0);
    for (const char* name : {"PropertiesButton", "SaveButton", "PreviewButton"})
        EXPECT_TRUE(Button(name).isEnabled()) << name;
    EXPECT_EQ(Status().text(), "Done,0 images found!");
}

TEST_F(MainFormTest, FullTableListsFiveHundredEntriesAndPreviewsSlot500)
{
    // MakeFiles names them img0000.bin to img0499.bin, as the checks on rows 0 and 499 show.
    prefix.MakeFiles("cache/Content.IE5/x", 500);
    // The last entry holds a real picture, so its preview shows which slot was read.
    ASSERT_TRUE(pngfixture::Write(ie5 + "/x/img0499.bin", {.width = 21, .height = 13}));

    Button("SearchButton").click();

    ASSERT_EQ(List().count(), 500);
    EXPECT_EQ(List().item(0)->text(), "img0000.bin");
    EXPECT_EQ(List().item(499)->text(), "img0499.bin");
    EXPECT_EQ(Status().text(), "Done,500 images found!");

    // Rows map to table slots one higher (row 3 is ImageRecords[4] in the next test), so row 499
    // reads slot 500. A 21 x 13 preview proves that slot was read.
    List().setCurrentRow(499);
    Button("PreviewButton").click();
    EXPECT_EQ(Child<PreviewWidget>(form, "PreviewPicture").size(), QSize(21, 13));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFormTest, NewSearchUnticksEverythingAndListsOnlyTheNewCount)
{
    prefix.MakeFiles("cache/Content.IE5/x", 4);
    Button("SearchButton").click();
    ASSERT_EQ(List().count(), 4);
    // Ticks two entries and makes the last one current, so the next search must clear both.
    List().SetSelected(0, true);
    List().SetSelected(3, true);
    List().setCurrentRow(3);

    // Removing the fourth file makes the second search find three.
    std::filesystem::remove(ie5 + "/x/img0003.bin");
    Button("SearchButton").click();

    // The table still holds the fourth record; the list must not show it.
    EXPECT_EQ(MAinModule::ImageRecords[4].FileName, "img0003.bin");
    // Rows 0 to 2 come from slots 1 to 3. The stale slot 4 must not add a row.
    EXPECT_EQ(Entries(), (QStringList{"img0000.bin", "img0001.bin", "img0002.bin"}));
    // Ticks are cleared even on rows that survive the new search.
    EXPECT_EQ(List().TickedEntries(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(List().ListIndex(), -1);
    EXPECT_EQ(Status().text(), "Done,3 images found!");
}

TEST_F(MainFormTest, EnterSearchesFromAnyControlButAnotherButton)
{
    prefix.MakeFiles("cache/Content.IE5/x", 2);
    // Enter on a control that is not a button runs the search.
    for (const char* name : {"ImageList", "AutomaticPreviewCheck", "PreviewPicture"}) {
        SCOPED_TRACE(name);
        // The status is reset before each key, so each pass shows a fresh search.
        Status().setText("before");
        QWidget& control = Child<QWidget>(form, name);
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_Return);
        EXPECT_EQ(Status().text(), "Done,2 images found!");
    }
    Status().setText("before");
    // Keypad Enter is a different key from Return, so it is checked separately.
    QTest::keyClick(&List(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Status().text(), "Done,2 images found!");

    // A focused button takes Enter itself: About opens its box, no search.
    Status().setText("before");
    QString opened;
    // Accepting the dialog ends it, so the key click returns and the status can be checked.
    uitest::OnNextModal([&](QDialog& dialog) {
        opened = dialog.objectName();
        dialog.accept();
    });
    Button("AboutButton").setFocus();
    QTest::keyClick(&Button("AboutButton"), Qt::Key_Return);
    EXPECT_EQ(opened, "InfoForm");
    // The unchanged status shows Enter on the About button ran no search.
    EXPECT_EQ(Status().text(), "before");
}

} // namespace
