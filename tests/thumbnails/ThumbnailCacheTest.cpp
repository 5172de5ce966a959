// The tooltip's cache of made thumbnails: the least recently looked-at go
// first when the budget is passed, failures stay at no cost, an outcome
// larger than the budget is not kept.

#include "ThumbnailCache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

ThumbnailOutcome Made(std::size_t bytes)
{
    ThumbnailOutcome outcome;
    outcome.thumbnail = Thumbnail{1, 1, std::vector<std::uint8_t>(bytes)};
    return outcome;
}

ThumbnailOutcome Failed()
{
    ThumbnailOutcome outcome;
    outcome.failure = ThumbnailFailure::Damaged;
    outcome.reason = "damaged";
    return outcome;
}

std::vector<int> Kept(ThumbnailCache& cache, int upTo)
{
    std::vector<int> kept;
    for (int position = 0; position <= upTo; ++position) {
        if (cache.Find(position))
            kept.push_back(position);
    }
    return kept;
}

// Find makes a thumbnail the most recently looked-at: the least recently
// looked-at ones go, as many as the new one needs, failures passed over.
TEST(ThumbnailCacheTest, TheLeastRecentlyLookedAtGoFirst)
{
    ThumbnailCache cache(300);
    cache.Put(1, Made(100));
    cache.Put(2, Made(100));
    cache.Put(3, Made(100));
    cache.Put(9, Failed());
    EXPECT_EQ(cache.Bytes(), 300u);
    EXPECT_EQ(cache.Count(), 4u);

    ASSERT_NE(cache.Find(1), nullptr);  // now 2 is the least recently looked-at
    cache.Put(4, Made(100));
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_EQ(cache.Bytes(), 300u);

    // Order now, most recent first: 4, 1, 9, 3. Two must go for 200 bytes.
    cache.Put(5, Made(200));
    EXPECT_EQ(cache.Bytes(), 300u);
    const ThumbnailOutcome* failure = cache.Find(9);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->reason, "damaged");
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(3), nullptr);
    ASSERT_NE(cache.Find(4), nullptr);
    ASSERT_NE(cache.Find(5), nullptr);
    EXPECT_EQ(cache.Find(5)->thumbnail->Bytes(), 200u);

    // The whole budget at once: only the failure stays beside it.
    cache.Put(6, Made(300));
    EXPECT_EQ(Kept(cache, 9), (std::vector<int>{6, 9}));
    EXPECT_EQ(cache.Bytes(), 300u);
}

// A position put again is replaced, its bytes counted once; an outcome
// larger than the budget is not kept and leaves no older one for its
// position; Clear forgets all.
TEST(ThumbnailCacheTest, ReplacingOversizeAndClear)
{
    ThumbnailCache cache(300);
    cache.Put(1, Made(100));
    cache.Put(2, Made(100));
    cache.Put(1, Made(150));
    EXPECT_EQ(cache.Bytes(), 250u);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find(1)->thumbnail->Bytes(), 150u);

    cache.Put(1, Failed());
    EXPECT_EQ(cache.Bytes(), 100u);
    EXPECT_EQ(cache.Find(1)->failure, ThumbnailFailure::Damaged);

    cache.Put(2, Made(301));
    EXPECT_EQ(cache.Find(2), nullptr);
    cache.Put(3, Made(301));
    EXPECT_EQ(cache.Find(3), nullptr);
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(Kept(cache, 3), (std::vector<int>{1}));

    ThumbnailCache none(0);
    none.Put(1, Made(1));
    none.Put(2, Failed());
    EXPECT_EQ(Kept(none, 2), (std::vector<int>{2}));

    cache.Put(4, Made(300));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(4), nullptr);
}

} // namespace
