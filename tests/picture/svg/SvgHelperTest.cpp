// Tests of the helper process librsvg runs in: documents that break librsvg,
// deadlines, answers that cannot be believed, what the helper is given, and
// that no child is ever left behind.

#include "SampleReference.h"
#include "SvgDecoder.h"
#include "SvgFixture.h"
#include "SvgHelper.h"
#include "SvgProtocol.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace svgfixture;
using svgprotocol::Status;
using picturetest::Compare;
using picturetest::ReadAll;
using picturetest::SamplePicture;

// Each of these takes librsvg 2.54 down in the process that reads it (an
// assertion or a panic: the process aborts), the convolutions while the
// document is parsed, or makes it allocate gigabytes.
TEST(SvgDecoderTest, DocumentsThatBreakLibrsvgCostOnlyTheHelper)
{
    const std::vector<std::tuple<const char*, Bytes, bool>> cases = {
        // name, document, whether its size is still told
        {"text 1e7 pixels high", Text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="90">)"
                                      R"(<text y="14" font-size="1e7">x</text></svg>)"), true},
        {"a convolution of order 30", Svg(R"(width="100" height="100")", ConvolveFilter(30)), false},
        {"a convolution of order 40", Svg(R"(width="100" height="100")", ConvolveFilter(40)), false},
        {"a pattern tile of 30,000 x 30,000",
         Svg(R"(width="100" height="100")",
             R"~(<pattern id="p" width="30000" height="30000" patternUnits="userSpaceOnUse">)~"
             R"~(<rect width="30000" height="30000" fill="red"/></pattern>)~"
             R"~(<rect width="100" height="100" fill="url(#p)"/>)~"), true},
    };
    for (const auto& [name, bytes, sized] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeSvg(bytes, canvas));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        EXPECT_EQ(ReadSvgFacts(bytes).has_value(), sized);
        EXPECT_TRUE(NoChildLeft());
    }
    PictureCanvas after;
    ASSERT_TRUE(DecodeSvg(Svg(R"(width="10" height="10")", R"(<rect width="10" height="10" fill="red"/>)"), after));
    EXPECT_TRUE(HasRed(after));
}

// An embedded picture declaring 20,000 x 20,000 pixels: gdk-pixbuf makes room
// for all of them (1.6 GB) in the helper, within its address space, and this
// process's memory does not move.
TEST(SvgDecoderTest, AVastEmbeddedPictureCostsOnlyTheHelper)
{
    if (!(std::ofstream("/proc/self/clear_refs") << "5").flush())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const Bytes bytes = Svg(R"(width="100" height="100")",
                            R"(<image width="100" height="100" href="data:image/png;base64,)" +
                                Base64(DeclaredPng(20000, 20000)) + R"("/>)");
    const long before = StatusKilobytes("VmRSS:");
    PictureCanvas canvas;
    const auto start = std::chrono::steady_clock::now();
    if (DecodeSvg(bytes, canvas)) {
        EXPECT_EQ(canvas.Width(), 100);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSvgHelperDeadline);
    EXPECT_LT(StatusKilobytes("VmHWM:") - before, 8 * 1024);
    EXPECT_TRUE(NoChildLeft());
}

const Bytes kTurbulence = Svg(R"(width="100" height="100")",
                              R"~(<filter id="f"><feTurbulence baseFrequency="0.05" numOctaves="1000000"/></filter>)~"
                              R"~(<rect width="100" height="100" filter="url(#f)"/>)~");

// A render that runs on (librsvg takes minutes over a million octaves of
// noise) is killed at the deadline; while it runs, the helper is seen held
// to its limits, with its standard error on /dev/null.
TEST(SvgDecoderTest, ARenderThatRunsOnIsKilledAtTheDeadline)
{
    const auto helper = FindSvgHelper();
    ASSERT_TRUE(helper.has_value());
    constexpr auto kDeadline = 2s;
    auto watch = std::async(std::launch::async, [] {
        std::map<std::string, std::string> seen;
        for (const auto until = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(10ms)) {
            const auto children = Children();
            // Confined once its address space is limited, the last it sets.
            if (children.size() != 1 || LimitOf(children[0], "Max address space") == "unlimited unlimited")
                continue;
            const pid_t pid = children[0];
            for (const char* name : {"Max cpu time", "Max file size", "Max core file size", "Max open files",
                                     "Max address space"})
                seen[name] = LimitOf(pid, name);
            seen["NoNewPrivs"] = ProcField(pid, "status", "NoNewPrivs:\t");
            std::error_code error;
            seen["stderr"] = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", error).string();
            break;
        }
        return seen;
    });
    PictureCanvas canvas;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DecodeSvgIn({*helper, kDeadline}, kTurbulence, canvas));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kDeadline);
    EXPECT_LT(took, kDeadline + 2s);
    EXPECT_TRUE(NoChildLeft());
    const std::map<std::string, std::string> expected = {
        {"Max cpu time", "10 11"},       {"Max file size", "0 0"},
        {"Max core file size", "0 0"},   {"Max open files", "64 64"},
        {"Max address space", "2147483648 2147483648"},
        {"NoNewPrivs", "1"},             {"stderr", "/dev/null"}};
    EXPECT_EQ(watch.get(), expected);
}

// The helper killed from outside while its answer streams in (as the system
// kills a process that runs out of memory): the decode fails, and the helper
// is reaped.
TEST(SvgDecoderTest, AHelperKilledMidAnswerFailsTheDecode)
{
    constexpr std::uint64_t kSide = 6000;
    constexpr std::uint64_t kAnswerBytes = svgprotocol::kHeaderBytes + kSide * kSide * 3;
    const Bytes bytes = Svg(R"(width="6000" height="6000")", R"(<rect width="6000" height="6000" fill="#08f"/>)");
    auto kill = std::async(std::launch::async, [] {
        int pidfd = -1;
        pid_t pid = -1;
        std::uint64_t written = 0;
        for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(100us)) {
            if (pidfd < 0) {
                const auto children = Children();
                if (children.size() == 1 && (pidfd = static_cast<int>(::syscall(SYS_pidfd_open, children[0], 0))) >= 0)
                    pid = children[0];
                continue;
            }
            // Killed through its pidfd: the very process, even if reaped by
            // now. (glibc 2.36 declares the pidfd calls without C linkage.)
            const std::string wchar = ProcField(pid, "io", "wchar: ");
            written = wchar.empty() ? 0 : std::stoull(wchar);
            if (written > svgprotocol::kHeaderBytes) {
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
                break;
            }
        }
        if (pidfd >= 0)
            ::close(pidfd);
        return written;
    });
    PictureCanvas canvas;
    EXPECT_FALSE(DecodeSvg(bytes, canvas));
    const std::uint64_t written = kill.get();
    EXPECT_GT(written, svgprotocol::kHeaderBytes);
    EXPECT_LT(written, kAnswerBytes);
    EXPECT_TRUE(NoChildLeft());
}

TEST(SvgDecoderTest, SeveralThreadsDecodeAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 3;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &right] {
            const int red = 40 * (t + 1);
            const Bytes bytes = Svg("width=\"" + std::to_string(20 + t) + "\" height=\"10\"",
                                    "<rect width=\"100\" height=\"10\" fill=\"rgb(" + std::to_string(red) + ",0,0)\"/>");
            for (int i = 0; i < kEach; ++i) {
                PictureCanvas canvas;
                if (DecodeSvg(bytes, canvas) && canvas.Width() == 20 + t && Rgb(canvas, 3, 3)[0] == red)
                    ++right;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(right, kThreads * kEach);
    EXPECT_TRUE(NoChildLeft());
}

// ---------------------------------------------------------------------------
// The helper's answers are believed only once checked: whatever a helper
// taken over by its document writes or does, the decode fails, in time, and
// leaves no child. A shell script stands in for it.

constexpr char kTakeInput[] = "/bin/cat >/dev/null; ";
constexpr char kSendAnswer[] = "/bin/cat {dir}/answer.bin";
const Bytes kTwoPixels = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};  // blue, green, red twice

TEST(SvgDecoderTest, WhateverTheHelperAnswersIsChecked)
{
    const Bytes good = Answer({Status::Ok, 2, 1}, kTwoPixels);
    Bytes tooLong = good;
    tooLong.push_back(7);
    const std::string send = std::string(kTakeInput) + kSendAnswer;
    const struct {
        const char* name;
        std::string script;
        Bytes answer;
        bool begun;  // whether the canvas is made before the answer fails
    } cases[] = {
        {"another magic", send, With(good, 0, {'G', 'S', 'V', '2'}), false},
        {"no status", send, With(good, 4, {0}), false},
        {"an unknown status", send, With(good, 4, {9}), false},
        {"refused", send, Answer({Status::Refused}), false},
        {"no width", send, Answer({Status::Ok, 0, 1}), false},
        {"past the budget", send, Answer({Status::Ok, 20000, 20000}, kTwoPixels), false},
        {"wider than cairo draws", send, Answer({Status::Ok, 40000, 1}), false},
        {"a side of 2^32 - 1", send, Answer({Status::Ok, 0xFFFFFFFF, 0xFFFFFFFF}), false},
        {"text with the picture", send, Answer({Status::Ok, 2, 1, 6}, kTwoPixels), false},
        {"a header cut short", send, Bytes(good.begin(), good.begin() + 12), false},
        {"a row cut short", send, Bytes(good.begin(), good.end() - 1), true},
        {"a byte past the picture", send, tooLong, true},
        {"exit status 1 after its answer", send + "; exit 1", good, true},
        {"killed after its answer", send + "; kill -9 $$", good, true},
        {"killed mid-answer", std::string(kTakeInput) + "/usr/bin/head -c 23 {dir}/answer.bin; kill -9 $$", good,
         true},
    };
    const Bytes document = Svg(R"(width="2" height="1")");
    {
        FakeHelper fake(send, good);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeSvgIn({fake.Path()}, document, canvas));
        EXPECT_EQ(Rgb(canvas, 0, 0), (std::array{0x30, 0x20, 0x10}));
        EXPECT_EQ(Rgb(canvas, 1, 0), (std::array{0x60, 0x50, 0x40}));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHelper fake(c.script, c.answer);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeSvgIn({fake.Path(), 5s}, document, canvas));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(canvas.Bitmap() != nullptr, c.begun);
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST(SvgDecoderTest, SizeAndLibraryAnswersAreCheckedToo)
{
    const std::string send = std::string(kTakeInput) + kSendAnswer;
    const Bytes document = Svg(R"(width="5" height="7")");
    const std::vector<std::tuple<const char*, Bytes, bool>> sizes = {
        {"a size", Answer({Status::Ok, 5, 7}), true},
        {"refused", Answer({Status::Refused}), false},
        {"a side past 2^31 - 1", Answer({Status::Ok, 0x80000000, 7}), false},
        {"no height", Answer({Status::Ok, 5, 0}), false},
        {"text with the size", Answer({Status::Ok, 5, 7, 3}, Text("abc")), false},
        {"a byte past the answer", Answer({Status::Ok, 5, 7}, {0}), false},
    };
    for (const auto& [name, answer, told] : sizes) {
        SCOPED_TRACE(name);
        FakeHelper fake(send, answer);
        const auto facts = ReadSvgFactsIn({fake.Path()}, document);
        ASSERT_EQ(facts.has_value(), told);
        if (told) {
            EXPECT_EQ(facts->kind, PictureKind::Svg);
            EXPECT_EQ(facts->width, 5u);
            EXPECT_EQ(facts->height, 7u);
        }
        EXPECT_TRUE(NoChildLeft());
    }

    // The helper's reason, its control characters shown as '?'; no reason, or
    // one past the longest, is the helper's failure.
    const std::string reason = "librsvg-2.so.2: cannot open\n\x1b[2J: install the Debian package librsvg2-2";
    const std::string tooLong(svgprotocol::kMaxReasonBytes + 1, 'x');
    const auto missing = [](const std::string& text) {
        return Answer({Status::Missing, 0, 0, static_cast<std::uint32_t>(text.size())}, Text(text));
    };
    const Bytes explained = missing(reason);
    const std::vector<std::tuple<const char*, Bytes, bool, std::string>> checks = {
        {"loaded", Answer({Status::Ok}), true, ""},
        {"missing", explained, false,
         "librsvg-2.so.2: cannot open??[2J: install the Debian package librsvg2-2"},
        {"missing, no reason", Answer({Status::Missing}), false, "gave no answer"},
        {"missing, a reason too long", missing(tooLong), false, "gave no answer"},
        {"missing, the reason cut short", Bytes(explained.begin(), explained.end() - 3), false, "gave no answer"},
        {"a size", Answer({Status::Ok, 5, 7}), false, "gave no answer"},
    };
    for (const auto& [name, answer, loaded, why] : checks) {
        SCOPED_TRACE(name);
        FakeHelper fake(kSendAnswer, answer);
        std::string told;
        EXPECT_EQ(CheckSvgHelper({fake.Path()}, &told), loaded);
        EXPECT_NE(told.find(why), std::string::npos) << told;
        EXPECT_TRUE(NoChildLeft());
    }
}

// A helper that stops reading or answering is killed at the deadline; one
// that leaves without reading its input breaks the pipe, which fails the
// write and does not end this process with SIGPIPE.
TEST(SvgDecoderTest, AHelperThatStallsOrLeavesIsNeverWaitedForPastTheDeadline)
{
    constexpr auto kDeadline = 1s;
    const Bytes large = Svg(R"(width="10" height="10")", std::string(4 << 20, ' '));
    const std::vector<std::tuple<const char*, std::string, bool>> cases = {
        // name, script, whether it lasts until the deadline
        {"reads nothing, answers nothing", "exec /bin/sleep 60", true},
        {"reads all, answers nothing", std::string(kTakeInput) + "exec /bin/sleep 60", true},
        {"answers, then stays", std::string(kTakeInput) + kSendAnswer + "; exec /bin/sleep 60", true},
        {"answers, closes its output, stays",
         std::string(kTakeInput) + kSendAnswer + "; exec /bin/sleep 60 >/dev/null", true},
        {"leaves without reading", "exit 0", false},
        {"reads a little, then leaves", "/usr/bin/head -c 1000 >/dev/null; exit 0", false},
    };
    for (const auto& [name, script, lasts] : cases) {
        SCOPED_TRACE(name);
        FakeHelper fake(script, Answer({Status::Ok, 2, 1}, kTwoPixels));
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeSvgIn({fake.Path(), kDeadline}, large, canvas));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, kDeadline + 1s);
        if (lasts) {
            EXPECT_GE(took, kDeadline);
        }
        EXPECT_TRUE(NoChildLeft());
        // The signal was taken, and this thread's mask is as it was.
        sigset_t set;
        ASSERT_EQ(sigpending(&set), 0);
        EXPECT_FALSE(sigismember(&set, SIGPIPE));
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &set), 0);
        EXPECT_FALSE(sigismember(&set, SIGPIPE));
    }
}

// The helper is given its two pipes and /dev/null, and of the environment
// only what fontconfig, GLib and the loader read: no other descriptor of
// this process, whether or not it was opened close-on-exec.
TEST(SvgDecoderTest, TheHelperGetsNoDescriptorAndLittleEnvironmentOfOurs)
{
    const char* library = std::getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> libraryBefore = library ? std::optional<std::string>(library) : std::nullopt;
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", "/glintrove/test/libraries", 1), 0);
    ASSERT_EQ(setenv("GLINTROVE_SVG_UNRELATED", "1", 1), 0);
    const int first = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(first, 0);
    const int leaked = ::fcntl(first, F_DUPFD, 40);
    ::close(first);
    ASSERT_GE(leaked, 0);

    FakeHelper fake("/usr/bin/env > {dir}/environment; if [ -e /proc/$$/fd/" + std::to_string(leaked) +
                        " ]; then echo open > {dir}/leaked; fi; /bin/readlink /proc/$$/fd/2 > {dir}/stderr; " +
                        kTakeInput + kSendAnswer,
                    Answer({Status::Refused}));
    EXPECT_FALSE(ReadSvgFactsIn({fake.Path()}, Svg(R"(width="5" height="7")")).has_value());
    ::close(leaked);
    unsetenv("GLINTROVE_SVG_UNRELATED");
    if (libraryBefore)
        setenv("LD_LIBRARY_PATH", libraryBefore->c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");

    const std::string environment = "\n" + svgfixture::ReadText(fake.Dir() + "/environment");
    EXPECT_NE(environment.find("\nLD_LIBRARY_PATH=/glintrove/test/libraries\n"), std::string::npos) << environment;
    if (const char* home = std::getenv("HOME")) {
        EXPECT_NE(environment.find("\nHOME=" + std::string(home) + "\n"), std::string::npos) << environment;
    }
    EXPECT_EQ(environment.find("GLINTROVE_SVG_UNRELATED"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("\nPATH="), std::string::npos) << environment;
    EXPECT_FALSE(std::filesystem::exists(fake.Dir() + "/leaked"));
    EXPECT_EQ(svgfixture::ReadText(fake.Dir() + "/stderr"), "/dev/null\n");
}

// The helper beside the test program is none; the build tree's is found. One
// that is not there says where it was looked for.
TEST(SvgDecoderTest, TheHelperIsFoundAndOneMissingIsNamed)
{
    std::string why;
    const auto helper = FindSvgHelper(&why);
    ASSERT_TRUE(helper.has_value()) << why;
    EXPECT_EQ(std::filesystem::path(*helper).filename(), "glintrove-svg");
    EXPECT_TRUE(CheckSvgHelper({*helper}, &why)) << why;

    const std::string absent = std::filesystem::temp_directory_path() / "glintrove-no-such-folder/glintrove-svg";
    EXPECT_FALSE(CheckSvgHelper({absent}, &why));
    EXPECT_NE(why.find(absent), std::string::npos) << why;
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
