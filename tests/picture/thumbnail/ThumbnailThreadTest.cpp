// Thumbnails made on several threads at once, as the gallery makes them:
// every outcome the same as one thread makes, and every drawing handle given
// back. Built with the thread sanitizer, this is the test that shows the
// drawing surface's table and the decoders safe to share.

#include "ThumbnailFixture.h"

#include "DrawingSurface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace thumbnailfixture;

constexpr int kThreads = 4;
constexpr int kThumbnailsEach = 50;
constexpr std::int32_t kBox = 40;

bool SameOutcome(const ThumbnailOutcome& a, const ThumbnailOutcome& b)
{
    if (a.failure != b.failure || a.kind != b.kind || a.reason != b.reason ||
        a.thumbnail.has_value() != b.thumbnail.has_value())
        return false;
    return !a.thumbnail || (a.thumbnail->width == b.thumbnail->width && a.thumbnail->height == b.thumbnail->height &&
                            a.thumbnail->pixels == b.thumbnail->pixels);
}

TEST(ThumbnailThreadTest, ThreadsMakeWhatOneThreadMakes)
{
    // Every kind, a larger JPEG decoded scaled, a damaged and a non-picture.
    std::vector<Bytes> inputs;
    for (KindPicture& picture : EveryKind())
        inputs.push_back(std::move(picture.bytes));
    jpegfixture::FlatJpeg large;
    large.blocksWide = 64;
    large.blocksHigh = 40;
    large.components = 3;
    large.level = [](int c, int bx, int by) { return 40 + (bx * 5 + by * 11 + c * 60) % 170; };
    inputs.push_back(jpegfixture::Build(large));
    inputs.push_back(Jpeg(8));
    Bytes damaged = Png();
    damaged[damaged.size() - 20] ^= 0xFF;
    inputs.push_back(damaged);
    inputs.push_back(svgfixture::Text("no picture here"));

    std::vector<ThumbnailOutcome> expected;
    for (const Bytes& input : inputs)
        expected.push_back(MakeThumbnail(input, kBox));
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kThumbnailsEach; ++i) {
                // Each thread walks the inputs from another place, so that
                // different kinds are decoded side by side.
                const std::size_t which = static_cast<std::size_t>(i * 3 + t * 5) % inputs.size();
                if (!SameOutcome(MakeThumbnail(inputs[which], kBox), expected[which]))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(platform::LiveObjectCount(), objects);
    EXPECT_EQ(platform::LiveDCCount(), dcs);
}

} // namespace
