// The spectral frame's library transforms (FFTW, single precision) against a direct DFT in
// double precision at every frame size, with the conventions the frame relies on: forward
// unscaled, inverse N times the transform the frame scales by 1/N, natural order, the input of
// the forward transform kept. Planning is serialised: instances prepared at once on several
// threads (as hosts prepare plug-ins) plan the same and give the same bits, every run.
// Running a plan allocates, locks and calls nothing (the audio-thread guard).
#include "AudioThreadScope.h"

#include "engines/spectral/AlignedBuffer.h"
#include "engines/spectral/RealTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using spectral::AlignedBuffer;
using spectral::Complex;

namespace
{
AlignedBuffer<float> randomFrame (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    AlignedBuffer<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = dist (rng);
    return v;
}

/** cos and sin of 2 pi m / N for m < N, in double. */
struct Turns
{
    explicit Turns (int n)
    {
        for (int m = 0; m < n; ++m)
        {
            const double angle = 2.0 * 3.141592653589793 * m / n;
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

class TransformSizes : public ::testing::TestWithParam<int>
{};

TEST_P (TransformSizes, ForwardMatchesTheDirectDftInDoublePrecision)
{
    const int n = GetParam();
    spectral::RealTransform transform;
    transform.prepare (n);
    const Turns turns (n);

    const auto input = randomFrame (n, 7u + static_cast<unsigned> (n));
    auto kept = input;
    AlignedBuffer<Complex> bins (static_cast<size_t> (n / 2 + 1));
    transform.forward (kept.data(), bins.data());
    EXPECT_EQ (kept, input) << "the forward transform keeps its input";

    RelativeError error;
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const auto m = static_cast<size_t> ((static_cast<int64_t> (k) * j) % n);
            re += static_cast<double> (input[static_cast<size_t> (j)]) * turns.cosines[m];
            im -= static_cast<double> (input[static_cast<size_t> (j)]) * turns.sines[m];
        }
        error.add (static_cast<double> (bins[static_cast<size_t> (k)].re), re);
        error.add (static_cast<double> (bins[static_cast<size_t> (k)].im), im);
    }
    RecordProperty ("relativeRmsError", std::to_string (error.value()));
    std::printf ("[ transform ] forward N = %d: relative RMS error %.3g\n", n, error.value());
    EXPECT_LE (error.value(), 1e-6);
}

TEST_P (TransformSizes, InverseOverSizeMatchesTheDirectInverseDftOfTheHermitianSpectrum)
{
    const int n = GetParam();
    spectral::RealTransform transform;
    transform.prepare (n);
    const Turns turns (n);

    // A spectrum with empty DC and Nyquist bins, as the frame resynthesises.
    std::mt19937 rng (13u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    AlignedBuffer<Complex> bins (static_cast<size_t> (n / 2 + 1));
    for (int k = 1; k < n / 2; ++k)
        bins[static_cast<size_t> (k)] = { dist (rng), dist (rng) };
    const auto spectrum = bins;

    AlignedBuffer<float> out (static_cast<size_t> (n));
    transform.inverseTimesSize (bins.data(), out.data());

    RelativeError error;
    for (int j = 0; j < n; ++j)
    {
        // x[j] = (1/N) sum over the full spectrum = (2/N) sum_{k=1}^{N/2-1} (re cos - im sin).
        double sum = 0.0;
        for (int k = 1; k < n / 2; ++k)
        {
            const auto m = static_cast<size_t> ((static_cast<int64_t> (k) * j) % n);
            sum += static_cast<double> (spectrum[static_cast<size_t> (k)].re) * turns.cosines[m]
                   - static_cast<double> (spectrum[static_cast<size_t> (k)].im) * turns.sines[m];
        }
        error.add (static_cast<double> (out[static_cast<size_t> (j)]) / n, 2.0 * sum / n);
    }
    std::printf ("[ transform ] inverse N = %d: relative RMS error %.3g\n", n, error.value());
    EXPECT_LE (error.value(), 1e-6);
}

TEST_P (TransformSizes, RoundTripGivesTheFrameBackAndAnImpulseIsFlat)
{
    const int n = GetParam();
    spectral::RealTransform transform;
    transform.prepare (n);
    EXPECT_EQ (transform.getSize(), n);

    const auto input = randomFrame (n, 11u);
    AlignedBuffer<Complex> bins (static_cast<size_t> (n / 2 + 1));
    AlignedBuffer<float> back (static_cast<size_t> (n));
    transform.forward (input.data(), bins.data());
    transform.inverseTimesSize (bins.data(), back.data());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (back[i] / static_cast<float> (n), input[i], 1e-6) << i;

    AlignedBuffer<float> impulse (static_cast<size_t> (n), 0.0f);
    impulse.at (0) = 1.0f;
    transform.forward (impulse.data(), bins.data());
    for (const auto& bin : bins)
    {
        ASSERT_NEAR (bin.re, 1.0f, 1e-6);
        ASSERT_NEAR (bin.im, 0.0f, 1e-6);
    }

    // Natural order: a cosine of 5 cycles per frame lands in bin 5 alone.
    AlignedBuffer<float> tone (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        tone[static_cast<size_t> (i)] = static_cast<float> (std::cos (2.0 * 3.141592653589793 * 5.0 * i / n));
    transform.forward (tone.data(), bins.data());
    for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR (bins[static_cast<size_t> (k)].re, k == 5 ? static_cast<float> (n) / 2.0f : 0.0f, 1e-3 * n) << k;
}

INSTANTIATE_TEST_SUITE_P (FrameSizes, TransformSizes, ::testing::Values (1024, 2048, 4096, 8192));

/** The bins of one fixed frame through a freshly prepared transform of n points. */
AlignedBuffer<Complex> binsOfFreshTransform (int n, const AlignedBuffer<float>& frame)
{
    spectral::RealTransform transform;
    transform.prepare (n);
    AlignedBuffer<Complex> bins (static_cast<size_t> (n / 2 + 1));
    transform.forward (frame.data(), bins.data());
    AlignedBuffer<float> back (static_cast<size_t> (n));
    auto copy = bins;
    transform.inverseTimesSize (copy.data(), back.data());
    // Two samples of the inverse ride along as one more pair, so its bits are compared too.
    bins.push_back ({ back[0], back[static_cast<size_t> (n - 1)] });
    return bins;
}

bool sameBits (const AlignedBuffer<Complex>& a, const AlignedBuffer<Complex>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Complex)) == 0;
}
} // namespace

TEST (RealTransform, InstancesPreparedAtOnceOnManyThreadsPlanTheSameAndGiveTheSameBits)
{
    for (int n : { 1024, 2048 })
    {
        const auto frame = randomFrame (n, 3u);
        const auto expected = binsOfFreshTransform (n, frame);

        constexpr int threads = 8;
        std::vector<AlignedBuffer<Complex>> results (threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&, t] {
                for (int round = 0; round < 4; ++round)
                    results[static_cast<size_t> (t)] = binsOfFreshTransform (n, frame);
            });
        for (auto& w : workers)
            w.join();

        for (const auto& r : results)
            EXPECT_TRUE (sameBits (r, expected)) << "N = " << n;
    }
}

TEST (RealTransform, RunningAPlanNeitherAllocatesNorLocks)
{
    for (int n : { 1024, 2048, 4096, 8192 })
    {
        spectral::RealTransform transform;
        transform.prepare (n);
        const auto frame = randomFrame (n, 5u);
        AlignedBuffer<Complex> bins (static_cast<size_t> (n / 2 + 1));
        AlignedBuffer<float> back (static_cast<size_t> (n));

        // The guard fails the test on any allocation, lock, wait or system call inside.
        testsupport::onAudioThread ([&] {
            for (int round = 0; round < 8; ++round)
            {
                transform.forward (frame.data(), bins.data());
                transform.inverseTimesSize (bins.data(), back.data());
            }
            return 0;
        });
        EXPECT_NEAR (back[1] / static_cast<float> (n), frame[1], 1e-5);
    }
}
