// Tables, entry by entry, at every frame size the sample rates reach: the spectral frame's
// periodic Hann window in double stored as float; and the reference transform's twiddles
// from the angle -2 pi m / N in double rounded to float, then the single-precision cosine and
// sine of that float angle (so the quarter-turn twiddle has the real part cos (float (-pi/2)),
// not 0), and its bit-reversal table over log2 (N) bits.
#include "ReferenceFft.h"

#include "engines/spectral/SpectralFrame.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace
{
struct TableCase
{
    double sampleRate;
    int fftSize;
};

class SpectralTables : public ::testing::TestWithParam<TableCase>
{};

TEST_P (SpectralTables, WindowEntriesAreThePeriodicHannInDoubleStoredAsFloat)
{
    spectral::SpectralFrame frame;
    frame.prepare (GetParam().sampleRate);
    const int n = frame.getFftSize();
    ASSERT_EQ (n, GetParam().fftSize);

    const float* w = frame.getWindow();
    for (int j = 0; j < n; ++j)
        ASSERT_EQ (w[j], static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * j / n))) << j;
}

TEST_P (SpectralTables, TwiddlesAreSinglePrecisionFunctionsOfTheRoundedAngle)
{
    const int n = GetParam().fftSize;
    reference::ReferenceFft fft;
    fft.prepare (n);

    const spectral::Complex* w = fft.getTwiddles();
    for (int m = 0; m < n / 2; ++m)
    {
        const float angle = static_cast<float> (-2.0 * pi * m / n);
        ASSERT_EQ (w[m].re, std::cos (angle)) << m;
        ASSERT_EQ (w[m].im, std::sin (angle)) << m;
    }

    EXPECT_EQ (w[0].re, 1.0f);
    EXPECT_EQ (w[0].im, 0.0f);
    EXPECT_EQ (w[n / 4].re, std::cos (-1.57079637f));
    EXPECT_NE (w[n / 4].re, 0.0f);
    EXPECT_EQ (w[n / 4].im, -1.0f);
}

TEST_P (SpectralTables, BitReversalCoversLog2NBits)
{
    const int n = GetParam().fftSize;
    reference::ReferenceFft fft;
    fft.prepare (n);

    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    const int32_t* reversed = fft.getBitReverse();
    for (int j = 0; j < n; ++j)
    {
        int expected = 0;
        for (int b = 0; b < bits; ++b)
            expected |= ((j >> b) & 1) << (bits - 1 - b);
        ASSERT_EQ (reversed[j], expected) << j;
    }
    EXPECT_EQ (reversed[1], n / 2);
    EXPECT_EQ (reversed[n - 1], n - 1);
}

INSTANTIATE_TEST_SUITE_P (FrameSizes, SpectralTables,
                          ::testing::Values (TableCase { 48000.0, 1024 }, TableCase { 96000.0, 2048 },
                                             TableCase { 192000.0, 4096 }, TableCase { 384000.0, 8192 }));
} // namespace
