// The plain radix-2 reference transform against a direct DFT in double precision, its round
// trip and its impulse response.
#include "ReferenceFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace tarnwick;

using spectral::Complex;

namespace
{
// The same size and seed give the same points on each run, with both parts drawn from -1 to 1.
std::vector<Complex> randomPoints (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<Complex> v (static_cast<size_t> (n));
    for (auto& c : v)
        c = { dist (rng), dist (rng) };
    return v;
}

// Evaluates the defining sum for every bin, in double and without the tables of the transform
// under test, so an error there cannot hide here. The cost grows with the square of the size.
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
            // A whole number of turns changes nothing, so the product is reduced first to keep the
            // angle small and exact: for n = 8192, k = j = 8191 leaves 1.
            const double angle = sign * 2.0 * M_PI * static_cast<double> ((k * j) % n) / static_cast<double> (n);
            sum += std::complex<double> (static_cast<double> (x[j].re), static_cast<double> (x[j].im)) * std::polar (1.0, angle);
        }
        out[k] = inverse ? sum / static_cast<double> (n) : sum;
    }
    return out;
}

} // namespace

class FftSizes : public ::testing::TestWithParam<int>
{};

TEST_P (FftSizes, MatchesDirectDftBothWays)
{
    const int n = GetParam();
    reference::ReferenceFft fft;
    fft.prepare (n);

    for (bool inverse : { false, true })
    {
        // The seed depends on the size alone, so both directions get the same points.
        const auto input = randomPoints (n, 7u + static_cast<unsigned> (n));
        auto data = input;
        fft.perform (data.data(), inverse);
        const auto expected = directDft (input, inverse);

        // Single-precision radix-2 error grows like log2 (N); relative to the spectrum's scale.
        const double scale = inverse ? 1.0 : std::sqrt (static_cast<double> (n));
        // The bound scales with the size: 1024 points allow 2e-6 * 32 * 10 = 6.4e-4 forward and
        // 2e-5 inverse.
        for (size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_NEAR (data[k].re, expected[k].real(), 2e-6 * scale * std::log2 (n)) << "bin " << k;
            EXPECT_NEAR (data[k].im, expected[k].imag(), 2e-6 * scale * std::log2 (n)) << "bin " << k;
        }
    }
}

// Only the inverse divides by n, so the two in a row must restore the input without further
// scaling.
TEST_P (FftSizes, ForwardThenInverseGivesTheBufferBack)
{
    const int n = GetParam();
    reference::ReferenceFft fft;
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

// Exact equality holds because each twiddle multiplies a zero here, so its rounding never reaches
// a bin.
TEST_P (FftSizes, UnitImpulseGivesOneInEveryBin)
{
    const int n = GetParam();
    reference::ReferenceFft fft;
    fft.prepare (n);

    std::vector<Complex> data (static_cast<size_t> (n - 1), Complex {});
    // The one goes in front of n - 1 zeros, which brings the buffer to the n points perform
    // expects.
    data.insert (data.begin(), Complex { 1.0f, 0.0f });
    fft.perform (data.data(), false);

    for (const auto& c : data)
    {
        EXPECT_EQ (c.re, 1.0f);
        EXPECT_EQ (c.im, 0.0f);
    }
}

// Size 2 is the smallest prepare accepts and runs a single pass with one twiddle.
INSTANTIATE_TEST_SUITE_P (Sizes, FftSizes, ::testing::Values (2, 4, 16, 1024, 8192));
