#include "engines/time/TapeHistory.h"

#include <gtest/gtest.h>

using namespace tarnwick;

// A ring of 7 slots (not a power of two), written well past several wraps.
TEST (TapeHistory, ReadsOnlyTheLastBufferSizeSamplesAcrossWraps)
{
    TapeHistory history;
    history.resize (7);

    for (int i = 0; i < 20; ++i)
        history.write (static_cast<float> (i), static_cast<float> (-i));

    EXPECT_EQ (history.getWriteCount(), 20u);

    for (std::int64_t i = 13; i <= 19; ++i)
    {
        EXPECT_EQ (history.read (0, i), static_cast<float> (i));
        EXPECT_EQ (history.read (1, i), static_cast<float> (-i));
    }

    EXPECT_EQ (history.read (0, 12), 0.0f); // overwritten
    EXPECT_EQ (history.read (0, 20), 0.0f); // not written yet
    EXPECT_EQ (history.read (0, -1), 0.0f);
    EXPECT_TRUE (history.isRunValid (13, 7));
    EXPECT_FALSE (history.isRunValid (12, 7));
    EXPECT_FALSE (history.isRunValid (14, 7));
}

TEST (TapeHistory, SamplesBeforeAResetNeverComeBack)
{
    TapeHistory history;
    history.resize (10);

    for (int i = 0; i < 10; ++i)
        history.write (1.0f, 1.0f);

    history.reset();
    history.write (2.0f, 2.0f);

    EXPECT_EQ (history.read (0, 0), 2.0f);
    for (std::int64_t i = 1; i < 10; ++i)
        EXPECT_EQ (history.read (0, i), 0.0f) << i;
}

// The window reads of the engines' fast paths against read(), sample by sample, for runs that
// start before the oldest sample, end past the newest, wrap the ring or lie inside it, at
// every fill level from empty to several wraps.
TEST (TapeHistory, WindowReadsAgreeWithSingleReadsAtEveryEdge)
{
    constexpr int ringSize = 23;
    constexpr int runLength = 16;
    TapeHistory history;
    history.resize (ringSize);

    for (int written = 0; written <= 3 * ringSize; ++written)
    {
        for (std::int64_t first = -runLength - 2; first <= written + 2; ++first)
        {
            SCOPED_TRACE (testing::Message() << "written " << written << ", first " << first);
            float left[runLength], right[runLength];
            history.readRun (first, runLength, left, right);
            bool allValid = true;

            for (int k = 0; k < runLength; ++k)
            {
                ASSERT_EQ (left[k], history.read (0, first + k)) << k;
                ASSERT_EQ (right[k], history.read (1, first + k)) << k;

                const auto index = static_cast<std::uint64_t> (first + k);
                allValid = allValid && first + k >= 0 && index < history.getWriteCount()
                           && history.getWriteCount() - index <= static_cast<std::uint64_t> (ringSize);
            }

            const auto slot = history.contiguousRunSlot (first, runLength);
            ASSERT_EQ (history.isRunValid (first, runLength), allValid);

            if (slot >= 0)
            {
                ASSERT_TRUE (allValid);
                ASSERT_LE (slot + runLength, ringSize);
                for (int k = 0; k < runLength; ++k)
                    ASSERT_EQ (history.channelData (0)[slot + k], left[k]) << k;
            }
            else if (allValid)
            {
                // Refused only because the run wraps around the end of the storage.
                ASSERT_GT (static_cast<std::int64_t> (history.slotOf (first)) + runLength, ringSize);
            }
        }

        // The delayed read: `behind` samples older than the newest one.
        for (std::uint64_t behind = 0; behind < ringSize + 3; ++behind)
        {
            float l = -1.0f, r = -1.0f;
            history.readBehind (behind, l, r);
            const auto index = static_cast<std::int64_t> (history.getWriteCount()) - 1 - static_cast<std::int64_t> (behind);
            ASSERT_EQ (l, history.read (0, index)) << written << " " << behind;
            ASSERT_EQ (r, history.read (1, index)) << written << " " << behind;
        }

        history.write (static_cast<float> (written + 1), static_cast<float> (-written - 1));
    }
}

// A run written in one go across the ring's end is the same as its samples one by one.
TEST (TapeHistory, WriteRunAcrossTheWrapIsWriteSampleBySample)
{
    for (const int count : { 0, 1, 3, 7, 9, 16 })
    {
        TapeHistory byRun, bySample;
        byRun.resize (7);
        bySample.resize (7);

        for (int i = 0; i < 5; ++i) // the write position two slots before the end
        {
            byRun.write (static_cast<float> (i), 0.5f);
            bySample.write (static_cast<float> (i), 0.5f);
        }

        std::vector<float> left, right;
        for (int k = 0; k < count; ++k)
        {
            left.push_back (10.0f + static_cast<float> (k));
            right.push_back (-10.0f - static_cast<float> (k));
            bySample.write (left.back(), right.back());
        }
        byRun.writeRun (left.data(), right.data(), count);

        ASSERT_EQ (byRun.getWriteCount(), bySample.getWriteCount()) << count;
        for (std::int64_t i = -1; i <= static_cast<std::int64_t> (bySample.getWriteCount()); ++i)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (byRun.read (c, i), bySample.read (c, i)) << "count " << count << ", index " << i;

        byRun.write (99.0f, -99.0f); // the next single write lands where it should
        bySample.write (99.0f, -99.0f);
        EXPECT_EQ (byRun.read (0, static_cast<std::int64_t> (byRun.getWriteCount()) - 1), 99.0f);
    }
}
