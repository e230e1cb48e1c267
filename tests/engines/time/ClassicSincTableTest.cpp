// The Classic engine's interpolation kernel by what it must do: unit gain at every phase (a
// steady level keeps its level through a drag), a read at a whole-numbered position returns
// that sample, the half-sample phase weighs both neighbours alike, the phases move smoothly,
// and the kernel is the same at every sample rate. Its exact bits are held by the reference
// comparison (tests/reference/time), which builds the table from its definition.
#include "engines/time/ClassicEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace tarnwick;

namespace
{
std::unique_ptr<ClassicEngine> preparedEngine (double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (sampleRate, 1.0, 1024);
    return engine;
}

constexpr int centreTap = -ClassicEngine::firstTap; // entry of tap k = 0
} // namespace

TEST (ClassicSincTable, EveryPhaseHasUnitGain)
{
    const auto engine = preparedEngine();
    for (int phase = 0; phase <= ClassicEngine::sincPhases; ++phase)
    {
        const float* row = engine->getSincRow (phase);
        double sum = 0.0;
        for (int k = 0; k < ClassicEngine::sincTaps; ++k)
            sum += static_cast<double> (row[k]);
        ASSERT_NEAR (sum, 1.0, 4e-7) << phase;
    }
}

TEST (ClassicSincTable, WholePositionsReadTheirSampleAndTheHalfPhaseIsSymmetric)
{
    const auto engine = preparedEngine();
    const float* first = engine->getSincRow (0);
    const float* last = engine->getSincRow (ClassicEngine::sincPhases);

    // Rows 0 and 1024 are impulses at taps 0 and 1; the other taps sit on the sinc's zeros
    // (not exact in double, so they keep tiny values), and x = -8 lies outside the window.
    EXPECT_EQ (first[centreTap], 1.0f);
    EXPECT_EQ (last[centreTap + 1], 1.0f);
    EXPECT_EQ (last[0], 0.0f);
    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        if (k != centreTap)
        {
            EXPECT_LT (std::abs (first[k]), 1e-15f) << k;
        }
        if (k != centreTap + 1)
        {
            EXPECT_LT (std::abs (last[k]), 1e-7f) << k;
        }
    }

    // Phase p and phase 1024 - p are mirror images (tap k of one is tap 1 - k of the other).
    for (int phase = 0; phase <= ClassicEngine::sincPhases; phase += 37)
    {
        const float* a = engine->getSincRow (phase);
        const float* b = engine->getSincRow (ClassicEngine::sincPhases - phase);
        for (int k = 0; k < ClassicEngine::sincTaps; ++k)
            ASSERT_NEAR (a[k], b[ClassicEngine::sincTaps - 1 - k], 1e-7f) << phase << " " << k;
    }
    const float* half = engine->getSincRow (ClassicEngine::sincPhases / 2);
    EXPECT_EQ (half[centreTap], half[centreTap + 1]);
}

TEST (ClassicSincTable, NeighbouringPhasesDifferLittle)
{
    // The weights are interpolated between adjacent rows: rows 1/1024 apart must be close,
    // or a slowly moving head would step audibly from row to row.
    const auto engine = preparedEngine();
    for (int phase = 0; phase < ClassicEngine::sincPhases; ++phase)
    {
        const float* a = engine->getSincRow (phase);
        const float* b = engine->getSincRow (phase + 1);
        for (int k = 0; k < ClassicEngine::sincTaps; ++k)
            ASSERT_LT (std::abs (a[k] - b[k]), 0.005f) << phase << " " << k;
    }
}

TEST (ClassicSincTable, TheKernelDoesNotDependOnTheSampleRate)
{
    const auto a = preparedEngine (44100.0);
    const auto b = preparedEngine (192000.0);
    for (int i = 0; i <= ClassicEngine::sincPhases; ++i)
        ASSERT_EQ (std::memcmp (a->getSincRow (i), b->getSincRow (i), sizeof (float) * ClassicEngine::sincTaps), 0) << i;
}
