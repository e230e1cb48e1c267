// Transforms of the spectral engine: the radix-2 reference against a direct DFT, its round
// trip and impulse response, and the real, fast and paired transforms against the reference;
// the paired inverse with its overlap-add against the per-channel real inverse.
#include "engines/spectral/FastFft.h"
#include "engines/spectral/Fft.h"
#include "engines/spectral/PairFft.h"
#include "engines/spectral/PairInverseFft.h"
#include "engines/spectral/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

using spectral::Complex;

namespace
{
// Seeded random points go through each transform, and every result is held against an older,
// simpler one. The checks form a chain: a direct double-precision DFT vouches for Fft, Fft vouches
// for RealFft within a tolerance and for FastFft and PairFft exactly, and RealFft's inverse
// vouches for PairInverseFft. When several tests fail at once, start with the one nearest the
// direct DFT. Each transform is prepared for its size before it runs, and Fft and FastFft
// overwrite their buffer, so inputs are copied first.
std::vector<Complex> randomPoints (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<Complex> v (static_cast<size_t> (n));
    // Braces evaluate left to right, so re takes the first draw and im the second; the same seed
    // repeats the same points.
    for (auto& c : v)
        c = { dist (rng), dist (rng) };
    return v;
}

// Sums all n * n terms in double precision, about 67 million for 8192 points, so its own error
// stays far below the single-precision tolerances.
std::vector<std::complex<double>> directDft (const std::vector<Complex>& x, bool inverse)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
        {
            // Reducing k * j modulo n keeps the angle under one turn, where polar loses no
            // accuracy to a large argument. With n = 16, k = 5 and j = 7, the product 35 becomes
            // 3, the same point on the circle.
            const double angle = sign * 2.0 * M_PI * static_cast<double> ((k * j) % n) / static_cast<double> (n);
            sum += std::complex<double> (static_cast<double> (x[j].re), static_cast<double> (x[j].im)) * std::polar (1.0, angle);
        }
        // Only the inverse carries the 1/n, so a forward pass followed by an inverse one is the
        // identity. Fft has to follow the same convention to match.
        out[k] = inverse ? sum / static_cast<double> (n) : sum;
    }
    return out;
}

// Largest magnitude in the buffer; an empty buffer gives 0.
double maxAbs (const std::vector<Complex>& v)
{
    double m = 0.0;
    for (const auto& c : v)
        m = std::max (m, std::hypot (static_cast<double> (c.re), static_cast<double> (c.im)));
    return m;
}
} // namespace

class FftSizes : public ::testing::TestWithParam<int>
{};

TEST_P (FftSizes, MatchesDirectDftBothWays)
{
    const int n = GetParam();
    spectral::Fft fft;
    fft.prepare (n);

    for (bool inverse : { false, true })
    {
        // The seed depends on n alone, so both directions see the same points. The input is kept
        // because perform works in place and the direct DFT still needs it.
        const auto input = randomPoints (n, 7u + static_cast<unsigned> (n));
        auto data = input;
        fft.perform (data.data(), inverse);
        const auto expected = directDft (input, inverse);

        // Single-precision radix-2 error grows like log2 (N); relative to the spectrum's scale.
        const double scale = inverse ? 1.0 : std::sqrt (static_cast<double> (n));
        // For 1024 points the forward tolerance is 2e-6 * 32 * 10 = 6.4e-4 and the inverse one
        // 2e-5. At n = 2 the logarithm is 1, so the tolerance never collapses to zero.
        for (size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_NEAR (data[k].re, expected[k].real(), 2e-6 * scale * std::log2 (n)) << "bin " << k;
            EXPECT_NEAR (data[k].im, expected[k].imag(), 2e-6 * scale * std::log2 (n)) << "bin " << k;
        }
    }
}

// The test applies no scaling of its own, so it passes only if the inverse divides by n. It can't
// tell swapped directions apart, which the direct DFT comparison does.
TEST_P (FftSizes, ForwardThenInverseGivesTheBufferBack)
{
    const int n = GetParam();
    spectral::Fft fft;
    fft.prepare (n);

    const auto input = randomPoints (n, 11u);
    auto data = input;
    fft.perform (data.data(), false);
    fft.perform (data.data(), true);

    for (size_t i = 0; i < input.size(); ++i)
    {
        EXPECT_NEAR (data[i].re, input[i].re, 1e-6 * std::log2 (n));
        EXPECT_NEAR (data[i].im, input[i].im, 1e-6 * std::log2 (n));
    }
}

TEST_P (FftSizes, UnitImpulseGivesOneInEveryBin)
{
    const int n = GetParam();
    spectral::Fft fft;
    fft.prepare (n);

    // n - 1 zeros and then the one inserted in front make exactly n points, with the impulse at
    // index 0. There every twiddle factor is 1, so each bin is exactly 1 + 0i.
    std::vector<Complex> data (static_cast<size_t> (n - 1), Complex {});
    data.insert (data.begin(), Complex { 1.0f, 0.0f });
    fft.perform (data.data(), false);

    // No rounding is allowed for here, since the sums only involve one and zeros. EXPECT_EQ
    // compares values, so a negative zero in im would pass.
    for (const auto& c : data)
    {
        EXPECT_EQ (c.re, 1.0f);
        EXPECT_EQ (c.im, 0.0f);
    }
}

TEST_P (FftSizes, RealTransformAgreesWithReference)
{
    const int n = GetParam();
    if (n < 4)
        return; // a real transform needs at least four points
    spectral::Fft fft;
    spectral::RealFft realFft;
    fft.prepare (n);
    realFft.prepare (n);

    std::mt19937 rng (3u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> real (static_cast<size_t> (n));
    std::vector<Complex> full (static_cast<size_t> (n));
    // The same samples go to both transforms: plain floats for RealFft, and complex points with a
    // zero imaginary part for the reference.
    for (size_t i = 0; i < real.size(); ++i)
    {
        real[i] = dist (rng);
        full[i] = { real[i], 0.0f };
    }

    fft.perform (full.data(), false);
    // A real signal's upper bins mirror the lower ones as conjugates, so n / 2 + 1 bins hold
    // everything: bins 0 to 8 for 16 points.
    std::vector<Complex> bins (static_cast<size_t> (n / 2 + 1));
    realFft.forward (real.data(), bins.data());

    const double tolerance = 2e-6 * std::sqrt (static_cast<double> (n)) * std::log2 (n);
    for (size_t k = 0; k < bins.size(); ++k)
    {
        EXPECT_NEAR (bins[k].re, full[k].re, tolerance) << "bin " << k;
        EXPECT_NEAR (bins[k].im, full[k].im, tolerance) << "bin " << k;
    }

    // Inverse of the Hermitian half against the reference inverse of the full spectrum; bins
    // 0 and N/2 carry real values only, as in a real signal's spectrum.
    auto half = bins;
    std::vector<float> back (static_cast<size_t> (n));
    realFft.inverse (half.data(), back.data());
    // The reference runs in place, so from here on full holds time samples again and no longer the
    // spectrum compared above.
    fft.perform (full.data(), true);

    for (size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_NEAR (back[i], full[i].re, 1e-6 * std::log2 (n)) << "point " << i;
        EXPECT_NEAR (back[i], real[i], 1e-6 * std::log2 (n)) << "point " << i;
    }
    // Shows that the comparisons were made on a real signal and not between two nearly silent
    // buffers.
    EXPECT_GT (maxAbs (full), 0.1);
}

TEST_P (FftSizes, FastTransformEqualsReferenceBitForBit)
{
    const int n = GetParam();
    spectral::Fft fft;
    spectral::FastFft fast;
    fft.prepare (n);
    fast.prepare (n);

    for (bool inverse : { false, true })
    {
        // b is copied before a is transformed in place, so both transforms start from identical
        // bits.
        auto a = randomPoints (n, 17u);
        auto b = a;
        fft.perform (a.data(), inverse);
        fast.perform (b.data(), inverse);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ (a[i].re, b[i].re) << "point " << i << (inverse ? " inverse" : " forward");
            ASSERT_EQ (a[i].im, b[i].im) << "point " << i << (inverse ? " inverse" : " forward");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftSizes, ::testing::Values (2, 4, 16, 1024, 8192));

class PairFftSizes : public ::testing::TestWithParam<int>
{};

TEST_P (PairFftSizes, BothChannelsEqualTheReferenceBitForBitInEveryPath)
{
    const int n = GetParam();
    spectral::Fft fft;
    spectral::PairFft pair;
    fft.prepare (n);
    pair.prepare (n);

    // Windowed-looking frames with exact and negative zeros, which the butterflies must keep
    // with their signs.
    std::mt19937 rng (23u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> frames[2];
    std::vector<Complex> expected[2];
    for (int c = 0; c < 2; ++c)
    {
        // Index 13 is -0 on the left and +0 on the right, while index 29 is -0 on both, so the
        // channels also differ in the signs of their zeros. Multiples of 13 take the first rule,
        // even 377 = 13 * 29. The generator runs on from one channel to the next, so the noise
        // differs too.
        for (int i = 0; i < n; ++i)
            frames[c].push_back (i % 13 == 0 ? (c == 0 ? -0.0f : 0.0f) : i % 29 == 0 ? -0.0f
                                                                                     : dist (rng));
        for (float x : frames[c])
            expected[c].push_back ({ x, 0.0f });
        // The reference yields all n bins; only the first n / 2 + 1 are compared below.
        fft.perform (expected[c].data(), false);
    }

    for (bool wide : { false, true })
    {
        pair.allowWide (wide);
        // New bins for each setting, so results left by the narrow pass can't stand in for the
        // wide one.
        std::vector<Complex> bins[2] = { std::vector<Complex> (static_cast<size_t> (n / 2 + 1)), std::vector<Complex> (static_cast<size_t> (n / 2 + 1)) };
        const float* in[2] = { frames[0].data(), frames[1].data() };
        Complex* out[2] = { bins[0].data(), bins[1].data() };
        pair.forward (in, out);
        // memcmp tells -0 from +0, which == would treat as equal, so a butterfly that loses a
        // zero's sign fails here.
        for (int c = 0; c < 2; ++c)
            for (size_t k = 0; k < bins[c].size(); ++k)
                ASSERT_EQ (std::memcmp (&bins[c][k], &expected[c][k], sizeof (Complex)), 0)
                    << "channel " << c << " bin " << k << (wide ? " wide" : " narrow") << ": " << bins[c][k].re << ", " << bins[c][k].im
                    << " against " << expected[c][k].re << ", " << expected[c][k].im;
    }
}

TEST_P (PairFftSizes, ReadingTheRingsWithTheWindowEqualsWindowingFirst)
{
    const int n = GetParam();
    std::mt19937 rng (41u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> window, rings[2];
    // The window takes negative values as well, and its zero first point turns whatever sample it
    // meets into a signed zero.
    for (int i = 0; i < n; ++i)
        window.push_back (i == 0 ? 0.0f : dist (rng));
    // Next to 1e30 the ordinary samples round away, so a different order of additions would change
    // the bits. Even 745 such values sum to less than 1e33, well inside float's range, so nothing
    // overflows.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            rings[c].push_back (i % 7 == 0 ? -0.0f : i % 11 == 0 ? 1e30f
                                                                 : dist (rng));
    spectral::PairFft pair;
    pair.prepare (n, window.data());
    const float* in[2] = { rings[0].data(), rings[1].data() };

    for (int start = 0; start < n; start += n / 16)
    {
        std::vector<float> frames[2];
        // Only the ring index wraps; the window index doesn't. With n = 32 and start = 30, points
        // 0 and 1 read slots 30 and 31, and point 2 reads slot 0 but still takes window[2].
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                frames[c].push_back (rings[c][static_cast<size_t> ((start + i) % n)] * window[static_cast<size_t> (i)]);
        const float* windowed[2] = { frames[0].data(), frames[1].data() };
        for (bool wide : { false, true })
        {
            pair.allowWide (wide);
            std::vector<Complex> got[2], want[2];
            for (int c = 0; c < 2; ++c)
            {
                got[c].assign (static_cast<size_t> (n / 2 + 1), Complex {});
                want[c].assign (static_cast<size_t> (n / 2 + 1), Complex {});
            }
            Complex* gotBins[2] = { got[0].data(), got[1].data() };
            Complex* wantBins[2] = { want[0].data(), want[1].data() };
            // These frames are already windowed, so forward must not apply the window given to
            // prepare; only forwardWindowed multiplies by it.
            pair.forward (windowed, wantBins);
            ASSERT_TRUE (pair.forwardWindowed (in, start, gotBins));
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (got[c].data(), want[c].data(), got[c].size() * sizeof (Complex)), 0)
                    << "start " << start << " channel " << c << (wide ? " wide" : " narrow");
        }
    }

    // A start between the sixteenths, or no window, is refused and leaves the bins alone.
    std::vector<Complex> untouched (static_cast<size_t> (n / 2 + 1), Complex { 5.0f, 5.0f });
    // Both channels may share one buffer here because a refused call must write nothing.
    Complex* out[2] = { untouched.data(), untouched.data() };
    // With n = 32 the allowed starts are the even slots, and this asks for slot 3. The next call
    // asks for slot n, a multiple of the step but one past the ring's end.
    EXPECT_FALSE (pair.forwardWindowed (in, n / 16 + 1, out));
    EXPECT_FALSE (pair.forwardWindowed (in, n, out));
    spectral::PairFft plain;
    plain.prepare (n);
    EXPECT_FALSE (plain.forwardWindowed (in, 0, out));
    for (const auto& b : untouched)
        ASSERT_TRUE (b.re == 5.0f && b.im == 5.0f);
}

// Sizes need at least 32 points: with 16 the step would be 1, and no start could fall between the
// sixteenths.
INSTANTIATE_TEST_SUITE_P (Sizes, PairFftSizes, ::testing::Values (32, 64, 128, 1024, 2048, 8192));

class PairInverseSizes : public ::testing::TestWithParam<int>
{};

TEST_P (PairInverseSizes, OverlapAddEqualsTheRealInverseBitForBitInEveryPath)
{
    const int n = GetParam();
    spectral::RealFft realFft;
    spectral::PairInverseFft pair;
    realFft.prepare (n);
    pair.prepare (n);

    // Random Hermitian halves with exact and negative zeros, a window with a zero, and an
    // accumulator that already holds earlier frames; starts at the beginning, in the middle and
    // where the frame wraps round the accumulator's end.
    std::mt19937 rng (41u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const auto bins = static_cast<size_t> (n / 2 + 1);
    std::vector<Complex> spectra[2];
    for (int c = 0; c < 2; ++c)
    {
        for (size_t k = 0; k < bins; ++k)
            spectra[c].push_back (k % 11 == 3 ? Complex { -0.0f, 0.0f } : Complex { dist (rng), dist (rng) });
        // Bins 0 and n / 2 of a real signal have no imaginary part, so the random values there are
        // cleared.
        spectra[c][0].im = 0.0f;
        spectra[c][bins - 1].im = 0.0f;
    }
    std::vector<float> window (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        window[static_cast<size_t> (i)] = i == 0 ? 0.0f : 0.5f + 0.5f * dist (rng);
    // The length must be a power of two, because length - 1 serves as the wrap mask: 256 slots and
    // mask 255 for n = 64.
    const auto length = static_cast<size_t> (4 * n);
    std::vector<float> earlier (length);
    for (auto& x : earlier)
        x = dist (rng);
    const float gain = 0.6666667f;

    // With n = 64 the last start is 208: 48 samples fill slots 208 to 255 and the other 16 wrap to
    // slots 0 to 15.
    for (const uint64_t start : { uint64_t { 0 }, static_cast<uint64_t> (n), 3 * static_cast<uint64_t> (n) + static_cast<uint64_t> (n / 4) })
    {
        std::vector<float> expected[2] = { earlier, earlier };
        for (int c = 0; c < 2; ++c)
        {
            auto work = spectra[c];
            std::vector<float> frame (static_cast<size_t> (n));
            realFft.inverse (work.data(), frame.data());
            // The product is grouped as (window * frame) * gain. The gain isn't a power of two, so
            // another grouping can round differently and fail the bit comparison.
            for (size_t i = 0; i < frame.size(); ++i)
                expected[c][(start + i) & (length - 1)] += window[i] * frame[i] * gain;
        }

        for (bool wide : { false, true })
        {
            pair.allowWide (wide);
            std::vector<float> rings[2] = { earlier, earlier };
            const Complex* in[2] = { spectra[0].data(), spectra[1].data() };
            const spectral::PairInverseFft::OverlapAdd target { { rings[0].data(), rings[1].data() }, start, length - 1, window.data(), gain };
            pair.inverseAdd (in, target);
            // The whole ring is compared, so the 3n slots outside the frame must still hold their
            // earlier values untouched.
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < length; ++i)
                    ASSERT_EQ (std::memcmp (&rings[c][i], &expected[c][i], sizeof (float)), 0)
                        << "channel " << c << " slot " << i << " start " << start << (wide ? " wide" : " narrow") << ": "
                        << rings[c][i] << " against " << expected[c][i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, PairInverseSizes, ::testing::Values (64, 128, 1024, 2048, 8192));
