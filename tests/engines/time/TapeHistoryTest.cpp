#include "engines/time/TapeHistory.h"

#include <gtest/gtest.h>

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
