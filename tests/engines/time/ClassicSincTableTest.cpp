// The Classic engine's interpolation kernel, entry by entry: each windowed-sinc value is
// formed in double and stored as float, then every row is normalised by the double sum of
// its stored floats, the quotient again formed in double and stored as float. A kernel built
// any other way (in float, normalised before rounding, with another window) differs here.
#include "engines/time/ClassicEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
/** Row `i` of the kernel, built from its definition. */
void expectedRow (int i, float (&row)[ClassicEngine::sincTaps])
{
    const double pi = 3.141592653589793;
    for (int k = -7; k <= 8; ++k)
    {
        const double x = k - i * 0.0009765625;
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window = std::abs (x) >= 8.0 ? 0.0 : 0.5 + 0.5 * std::cos (pi * x * 0.125);
        row[k + 7] = static_cast<float> (window * sinc);
    }

    double sum = 0.0;
    for (float v : row)
        sum += static_cast<double> (v);
    for (float& v : row)
        v = static_cast<float> (static_cast<double> (v) / sum);
}
} // namespace

TEST (ClassicSincTable, EveryEntryEqualsItsDefinitionBitForBit)
{
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (48000.0, 1.0, 1024);

    for (int i = 0; i <= ClassicEngine::sincPhases; ++i)
    {
        float row[ClassicEngine::sincTaps];
        expectedRow (i, row);
        const float* built = engine->getSincRow (i);
        for (int k = 0; k < ClassicEngine::sincTaps; ++k)
            ASSERT_EQ (built[k], row[k]) << "row " << i << " tap " << k - 7;
    }
}

TEST (ClassicSincTable, SelectedEntriesHaveTheirKnownValues)
{
    // Rows 0 and 1024 are impulses at taps 0 and 1 (the other taps sit on sinc zeros, which
    // are not exact in double, so they keep tiny values); only x = -8 is exactly outside the
    // window.
    struct Case
    {
        int row;
        int tap;
        float expected;
    };
    const Case cases[] = {
        { 0, 0, 1.0f },
        { 1024, 1, 1.0f },
        { 1024, -7, 0.0f },
    };

    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (44100.0, 1.0, 0);
    for (const auto& c : cases)
        EXPECT_EQ (engine->getSincRow (c.row)[c.tap + 7], c.expected) << c.row << " " << c.tap;

    for (int k = 0; k < ClassicEngine::sincTaps; ++k)
    {
        if (k != 7)
        {
            EXPECT_LT (std::abs (engine->getSincRow (0)[k]), 1e-15f) << k;
        }
    }

    // The half-sample row puts equal weights on taps 0 and 1.
    EXPECT_EQ (engine->getSincRow (512)[7], engine->getSincRow (512)[8]);
}

TEST (ClassicSincTable, TheKernelDoesNotDependOnTheSampleRate)
{
    auto a = std::make_unique<ClassicEngine>();
    auto b = std::make_unique<ClassicEngine>();
    a->prepare (44100.0, 1.0, 1024);
    b->prepare (192000.0, 1.0, 4096);
    for (int i = 0; i <= ClassicEngine::sincPhases; ++i)
        ASSERT_EQ (std::memcmp (a->getSincRow (i), b->getSincRow (i), sizeof (float) * ClassicEngine::sincTaps), 0) << i;
}
