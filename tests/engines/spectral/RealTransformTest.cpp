// The spectral frame's real transforms (FFTW's complex transform of half the points, single
// precision, split into or joined from the real spectrum) against a direct DFT in double
// precision at every frame size, with the conventions the frame relies on: forward unscaled,
// inverse N times the transform the frame scales by 1/N, natural order, each channel apart (a
// silent channel stays exact zeros both ways). Planning is serialised: instances prepared at
// once on several threads (as hosts prepare plug-ins) plan the same and give the same bits,
// every run. Running a plan allocates and locks nothing (the audio-thread guard).
#include "AudioThreadScope.h"

#include "engines/spectral/RealTransform.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;

using spectral::AlignedBuffer;
using spectral::Complex;

namespace
{
/** Two random channels, the right one scaled by `rightScale`. */
std::vector<Complex> randomPairs (int n, unsigned seed, float rightScale = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<Complex> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = { dist (rng), rightScale * dist (rng) };
    return v;
}

/** cos and sin of 2 pi m / N for m < N, in double. */
struct Turns
{
    explicit Turns (int n)
    {
        for (int m = 0; m < n; ++m)
        {
            const double angle = 2.0 * pi * m / n;
            cosines.push_back (std::cos (angle));
            sines.push_back (std::sin (angle));
        }
    }
    std::vector<double> cosines, sines;
};

/** Relative RMS error of `got` against `exact`: sqrt (sum |got - exact|^2 / sum |exact|^2). */
struct RelativeError
{
    double error = 0.0, reference = 0.0;
    void add (double got, double exact)
    {
        error += (got - exact) * (got - exact);
        reference += exact * exact;
    }
    double value() const { return std::sqrt (error / reference); }
};

struct Transformed
{
    AlignedBuffer<Complex> left, right;
};

/** Both channels of a frame of pairs (left in the real parts) through the forward transform;
    each channel's input must come back unchanged. */
Transformed forwardOf (spectral::RealTransform& transform, const std::vector<Complex>& frame)
{
    const auto n = static_cast<size_t> (transform.getSize());
    AlignedBuffer<float> left (n), right (n);
    for (size_t i = 0; i < n; ++i)
    {
        left[i] = frame[i].re;
        right[i] = frame[i].im;
    }
    const auto keptLeft = left;
    const auto keptRight = right;
    Transformed out { AlignedBuffer<Complex> (n / 2 + 1), AlignedBuffer<Complex> (n / 2 + 1) };
    transform.forward (left.data(), out.left.data());
    transform.forward (right.data(), out.right.data());
    EXPECT_EQ (left, keptLeft) << "the forward transform keeps its input";
    EXPECT_EQ (right, keptRight) << "the forward transform keeps its input";
    return out;
}

/** The forward transform's relative RMS error per channel against the direct DFT; the right
    channel's error is taken relative to `rightScaleOfError` times its own spectrum's size. */
std::pair<double, double> forwardErrors (int n, float rightScale)
{
    spectral::RealTransform transform;
    transform.prepare (n);
    const Turns turns (n);
    const auto input = randomPairs (n, 7u + static_cast<unsigned> (n), rightScale);
    const auto out = forwardOf (transform, input);

    RelativeError left, right;
    for (int k = 0; k <= n / 2; ++k)
    {
        double lr = 0.0, li = 0.0, rr = 0.0, ri = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const auto m = static_cast<size_t> ((static_cast<int64_t> (k) * j) % n);
            const auto& x = input[static_cast<size_t> (j)];
            lr += static_cast<double> (x.re) * turns.cosines[m];
            li -= static_cast<double> (x.re) * turns.sines[m];
            rr += static_cast<double> (x.im) * turns.cosines[m];
            ri -= static_cast<double> (x.im) * turns.sines[m];
        }
        const auto u = static_cast<size_t> (k);
        left.add (static_cast<double> (out.left[u].re), lr);
        left.add (static_cast<double> (out.left[u].im), li);
        right.add (static_cast<double> (out.right[u].re), rr);
        right.add (static_cast<double> (out.right[u].im), ri);
    }
    return { left.value(), right.value() };
}

class TransformSizes : public ::testing::TestWithParam<int>
{};

TEST_P (TransformSizes, ForwardMatchesTheDirectDftOfEachChannelInDoublePrecision)
{
    const int n = GetParam();
    const auto [left, right] = forwardErrors (n, 0.8f);
    std::printf ("[ transform ] forward N = %d: relative RMS error %.3g (left), %.3g (right)\n", n, left, right);
    EXPECT_LE (left, 1e-6);
    EXPECT_LE (right, 1e-6);

    // Each channel has its own transform: one 60 dB below the other keeps its own accuracy.
    const auto [loud, quiet] = forwardErrors (n, 1e-3f);
    std::printf ("[ transform ] forward N = %d, right 60 dB down: %.3g (left), %.3g (right)\n", n, loud, quiet);
    EXPECT_LE (loud, 1e-6);
    EXPECT_LE (quiet, 1e-6);
}

TEST_P (TransformSizes, InverseOverSizeMatchesTheDirectInverseDftOfEachHermitianSpectrum)
{
    const int n = GetParam();
    spectral::RealTransform transform;
    transform.prepare (n);
    const Turns turns (n);

    // Spectra with empty DC and Nyquist bins, as the frame resynthesises.
    std::mt19937 rng (13u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    AlignedBuffer<Complex> left (static_cast<size_t> (n / 2 + 1)), right (static_cast<size_t> (n / 2 + 1));
    for (size_t k = 1; k < static_cast<size_t> (n / 2); ++k)
    {
        left[k] = { dist (rng), dist (rng) };
        right[k] = { 0.7f * dist (rng), 0.7f * dist (rng) };
    }
    AlignedBuffer<float> frameL (static_cast<size_t> (n)), frameR (static_cast<size_t> (n));
    const auto keptLeft = left;
    transform.inverseTimesSize (left.data(), frameL.data());
    transform.inverseTimesSize (right.data(), frameR.data());
    EXPECT_TRUE (std::memcmp (left.data(), keptLeft.data(), left.size() * sizeof (Complex)) == 0) << "the inverse keeps its bins";

    RelativeError errorL, errorR;
    for (int j = 0; j < n; ++j)
    {
        // x[j] = (1/N) sum over the full spectrum = (2/N) sum_{k=1}^{N/2-1} (re cos - im sin).
        double l = 0.0, r = 0.0;
        for (int k = 1; k < n / 2; ++k)
        {
            const auto m = static_cast<size_t> ((static_cast<int64_t> (k) * j) % n);
            const auto u = static_cast<size_t> (k);
            l += static_cast<double> (left[u].re) * turns.cosines[m] - static_cast<double> (left[u].im) * turns.sines[m];
            r += static_cast<double> (right[u].re) * turns.cosines[m] - static_cast<double> (right[u].im) * turns.sines[m];
        }
        const auto u = static_cast<size_t> (j);
        errorL.add (static_cast<double> (frameL[u]) / n, 2.0 * l / n);
        errorR.add (static_cast<double> (frameR[u]) / n, 2.0 * r / n);
    }
    std::printf ("[ transform ] inverse N = %d: relative RMS error %.3g (left), %.3g (right)\n", n, errorL.value(), errorR.value());
    EXPECT_LE (errorL.value(), 1e-6);
    EXPECT_LE (errorR.value(), 1e-6);
}

TEST_P (TransformSizes, RoundTripGivesTheFramesBackAndAnImpulseIsFlatInItsChannelOnly)
{
    const int n = GetParam();
    spectral::RealTransform transform;
    transform.prepare (n);
    EXPECT_EQ (transform.getSize(), n);

    const auto input = randomPairs (n, 11u);
    const auto bins = forwardOf (transform, input);
    AlignedBuffer<float> frameL (static_cast<size_t> (n)), frameR (static_cast<size_t> (n));
    transform.inverseTimesSize (bins.left.data(), frameL.data());
    transform.inverseTimesSize (bins.right.data(), frameR.data());
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (frameL[i] / static_cast<float> (n), input[i].re, 1e-6) << i;
        ASSERT_NEAR (frameR[i] / static_cast<float> (n), input[i].im, 1e-6) << i;
    }

    std::vector<Complex> impulse (static_cast<size_t> (n));
    impulse.at (0) = { 1.0f, 0.0f };
    const auto flat = forwardOf (transform, impulse);
    for (size_t k = 0; k < flat.left.size(); ++k)
    {
        ASSERT_NEAR (flat.left[k].re, 1.0f, 1e-6);
        ASSERT_NEAR (flat.left[k].im, 0.0f, 1e-6);
        ASSERT_EQ (flat.right[k].re, 0.0f) << "a silent channel's bins are exact zeros";
        ASSERT_EQ (flat.right[k].im, 0.0f);
    }
    transform.inverseTimesSize (flat.right.data(), frameR.data());
    for (size_t i = 0; i < frameR.size(); ++i)
        ASSERT_EQ (frameR[i], 0.0f) << "and its samples";

    // Natural order: a cosine of 5 cycles per frame on the right lands in its bin 5 alone.
    std::vector<Complex> tone (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        tone[static_cast<size_t> (i)] = { 0.0f, static_cast<float> (std::cos (2.0 * pi * 5.0 * i / n)) };
    const auto toneBins = forwardOf (transform, tone);
    for (size_t k = 0; k < toneBins.right.size(); ++k)
    {
        ASSERT_NEAR (toneBins.right[k].re, k == 5 ? static_cast<float> (n) / 2.0f : 0.0f, 1e-3 * n) << k;
        ASSERT_NEAR (toneBins.left[k].re, 0.0f, 1e-3 * n) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (FrameSizes, TransformSizes, ::testing::Values (1024, 2048, 4096, 8192));

/** The bins of one fixed frame through a freshly prepared transform of n points, and two
    samples of their inverse. */
std::vector<Complex> resultsOfFreshTransform (int n, const std::vector<Complex>& frame)
{
    spectral::RealTransform transform;
    transform.prepare (n);
    auto bins = forwardOf (transform, frame);
    std::vector<Complex> results (bins.left.begin(), bins.left.end());
    results.insert (results.end(), bins.right.begin(), bins.right.end());
    AlignedBuffer<float> samples (static_cast<size_t> (n));
    transform.inverseTimesSize (bins.left.data(), samples.data());
    // The samples in pairs, as bins, so one comparison covers both directions.
    const auto* pairs = reinterpret_cast<const Complex*> (samples.data());
    results.insert (results.end(), pairs, pairs + n / 2);
    return results;
}

bool sameBits (const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Complex)) == 0;
}
} // namespace

TEST (RealTransform, InstancesPreparedAtOnceOnManyThreadsPlanTheSameAndGiveTheSameBits)
{
    for (int n : { 1024, 2048 })
    {
        const auto frame = randomPairs (n, 3u);
        const auto expected = resultsOfFreshTransform (n, frame);

        constexpr int threads = 8;
        std::vector<std::vector<Complex>> results (threads);
        std::vector<std::thread> workers;
        workers.reserve (threads);
        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&, t] {
                for (int round = 0; round < 4; ++round)
                    results[static_cast<size_t> (t)] = resultsOfFreshTransform (n, frame);
            });
        for (auto& w : workers)
            w.join();

        for (const auto& r : results)
            EXPECT_TRUE (sameBits (r, expected)) << "N = " << n;
    }
}

TEST (RealTransform, RunningThePlansNeitherAllocatesNorLocks)
{
    for (int n : { 1024, 2048, 4096, 8192 })
    {
        spectral::RealTransform transform;
        transform.prepare (n);
        const auto frame = randomPairs (n, 5u);
        AlignedBuffer<float> input (static_cast<size_t> (n));
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = frame[i].re;
        AlignedBuffer<Complex> left (static_cast<size_t> (n / 2 + 1)), right (static_cast<size_t> (n / 2 + 1));
        AlignedBuffer<float> output (static_cast<size_t> (n));

        // The guard fails the test on any allocation, lock, wait or sleep inside.
        testsupport::onAudioThread ([&] {
            for (int round = 0; round < 8; ++round)
            {
                transform.forward (input.data(), left.data());
                transform.forward (input.data(), right.data());
                transform.inverseTimesSize (left.data(), output.data());
            }
            return 0;
        });
        EXPECT_NEAR (output[1] / static_cast<float> (n), frame[1].re, 1e-5);
    }
}
