// Frame machinery of the spectral engine: frame geometry per sample rate, the frame schedule,
// slot clearing of the overlap-add ring, the unmodified round trip through the transforms and
// without them, and the previous frame analysed again from the rings.
#include "engines/spectral/SpectralFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

using namespace tarnwick;

using spectral::SpectralFrame;

namespace
{
// The modification that leaves the spectrum alone: bins 1 .. numBins-2 copied across.
void copyThrough (SpectralFrame& frame)
{
    // Must come first, since the copy below reads the spectra of the current frame for both
    // channels.
    frame.analyse();
    for (int c = 0; c < 2; ++c)
    {
        auto* out = frame.getSynthesis (c);
        const auto* in = frame.getAnalysis (c);
        // Clears all bins, not just those copied: with 513 bins the copy covers 1 to 511, and bins
        // 0 and 512 would otherwise keep whatever the buffer held.
        for (int k = 0; k < frame.getNumBins(); ++k)
            out[k] = {};
        for (int k = 1; k <= frame.getNumBins() - 2; ++k)
            out[k] = in[k];
    }
    // Comes after the loop over the channels because one call turns both synthesis spectra back
    // into audio.
    frame.resynthesise();
}

/** Runs one sample through the frame with the copy-through modification; returns raw output. */
StereoSample step (SpectralFrame& frame, float left, float right)
{
    // The order fixes the delay. The output is read before a frame due at this sample is added, so
    // the frame completed by sample n - 1 is first heard at sample n, and input i comes back at i
    // + n.
    frame.inputStep (left, right);
    const auto out = frame.outputStep();
    if (frame.scheduleStep())
        copyThrough (frame);
    return out;
}
} // namespace

struct GeometryCase
{
    double sampleRate;
    int fftSize;
};

std::ostream& operator<< (std::ostream& os, const GeometryCase& c)
{
    return os << c.sampleRate << " Hz";
}

class FrameGeometry : public ::testing::TestWithParam<GeometryCase>
{};

// Frame sizes are powers of two, no smaller than 1024, that hold at least 0.02 * rate samples.
// 51200 Hz needs exactly 1024 and gets it; 51201 Hz needs a little more and jumps to 2048; 384000
// Hz needs 7680 and gets 8192.
TEST_P (FrameGeometry, SpansAtLeastTwentyMilliseconds)
{
    const auto c = GetParam();
    SpectralFrame frame;
    frame.prepare (c.sampleRate);

    EXPECT_EQ (frame.getFftSize(), c.fftSize);
    EXPECT_EQ (frame.getHopSize(), c.fftSize / 4);
    EXPECT_EQ (frame.getNumBins(), c.fftSize / 2 + 1);
    EXPECT_EQ (SpectralFrame::fftSizeFor (c.sampleRate), c.fftSize);
}

INSTANTIATE_TEST_SUITE_P (Rates, FrameGeometry, ::testing::Values (GeometryCase { 22050.0, 1024 }, GeometryCase { 44100.0, 1024 }, GeometryCase { 48000.0, 1024 }, GeometryCase { 51200.0, 1024 }, GeometryCase { 51201.0, 2048 }, GeometryCase { 96000.0, 2048 }, GeometryCase { 192000.0, 4096 }, GeometryCase { 384000.0, 8192 }));

TEST (SpectralFrame, UnpreparedGeometryIsThatOf48kHzAndBadRatesKeepTheSmallestFrame)
{
    SpectralFrame frame;
    EXPECT_EQ (frame.getFftSize(), 1024);
    EXPECT_EQ (frame.getHopSize(), 256);
    EXPECT_EQ (frame.getNumBins(), 513);

    // Zero, negative and NaN rates must all yield a usable size. NaN is a case of its own because
    // every ordered comparison with it is false.
    for (double rate : { 0.0, -48000.0, std::nan ("") })
        EXPECT_EQ (SpectralFrame::fftSizeFor (rate), 1024) << rate;
}

TEST (SpectralFrame, WindowIsPeriodicHannTilingToOneAndAHalf)
{
    SpectralFrame frame;
    frame.prepare (48000.0);
    const int n = frame.getFftSize();
    const float* w = frame.getWindow();

    EXPECT_EQ (w[0], 0.0f);
    EXPECT_EQ (w[n / 2], 1.0f);
    // A symmetric window would end on zero like it begins. The periodic one has its next zero at
    // index n, the first sample of a following window.
    EXPECT_GT (w[n - 1], 0.0f);
    for (int i = 0; i < n / 4; ++i)
    {
        double sum = 0.0;
        // Sums the squares of the four window values that meet at one position when frames are n /
        // 4 apart. At i = 0 these are 0, 0.5, 1 and 0.5, whose squares add up to 0 + 0.25 + 1 +
        // 0.25 = 1.5.
        for (int f = 0; f < 4; ++f)
            sum += static_cast<double> (w[i + f * n / 4]) * static_cast<double> (w[i + f * n / 4]);
        EXPECT_NEAR (sum, 1.5, 1e-6);
    }
}

TEST (SpectralFrame, DryIsZeroForFirstFrameThenTheInputOneFrameEarlier)
{
    SpectralFrame frame;
    frame.prepare (48000.0);
    const int n = frame.getFftSize();

    std::mt19937 rng (5u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<StereoSample> in (static_cast<size_t> (3 * n));
    for (auto& s : in)
        s = { dist (rng), dist (rng) };

    for (int round = 0; round < 2; ++round) // after prepare, and again after clear
    {
        for (size_t i = 0; i < in.size(); ++i)
        {
            const auto dry = frame.inputStep (in[i].left, in[i].right);
            // The result is not needed, but the three steps belong to each sample. A frame that
            // falls due is simply not processed, which must leave the dry path unaffected.
            frame.outputStep();
            frame.scheduleStep();
            const StereoSample expected = i < static_cast<size_t> (n) ? StereoSample {} : in[i - static_cast<size_t> (n)];
            ASSERT_EQ (dry.left, expected.left) << i;
            ASSERT_EQ (dry.right, expected.right) << i;
        }
        // The second round expects zeros for its first n samples again. Without a cleared input
        // ring, the last n inputs of the first round would come out there instead.
        frame.clear();
        EXPECT_EQ (frame.getWritePosition(), 0u);
    }
}

TEST (SpectralFrame, FramesAreDueAfterTheFirstFullFrameThenEveryHop)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SpectralFrame frame;
        frame.prepare (rate);
        const int n = frame.getFftSize();
        const int hop = frame.getHopSize();

        for (int call = 1; call <= 3 * n; ++call)
        {
            frame.inputStep (0.0f, 0.0f);
            frame.outputStep();
            const bool due = frame.scheduleStep();
            // Calls count from 1, so call n is the one that completes the first frame. With 1024
            // and 256 the due calls are 1024, 1280, 1536 and so on.
            const bool expected = call >= n && (call - n) % hop == 0;
            ASSERT_EQ (due, expected) << "call " << call << " at " << rate;
        }
    }
}

TEST (SpectralFrame, UnchangedSpectrumReturnsTheInputOneFrameLater)
{
    // Two tones away from DC and Nyquist, different per channel.
    auto left = [] (int i) { return 0.5f * static_cast<float> (std::sin (0.05 * i)); };
    // At a frame of 1024 this tone lies near bin 212 and the left one near bin 8. Differing
    // frequency and level also make swapped channels show up as an error.
    auto right = [] (int i) { return 0.25f * static_cast<float> (std::sin (1.3 * i + 0.4)); };

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SpectralFrame frame;
        frame.prepare (rate);
        const int n = frame.getFftSize();
        double maxError = 0.0;
        for (int i = 0; i < 8 * n; ++i)
        {
            const auto out = step (frame, left (i), right (i));
            if (i >= 2 * n) // four frames overlap every slot from here on
            {
                maxError = std::max (maxError, std::abs (static_cast<double> (out.left - left (i - n))));
                maxError = std::max (maxError, std::abs (static_cast<double> (out.right - right (i - n))));
            }
        }
        // The tolerance is wider than rounding needs because copyThrough drops the first and last
        // bin, and with them the little that each windowed tone leaks there.
        EXPECT_LT (maxError, 2e-3) << rate;
    }
}

// The shortcut for an unchanged spectrum (no transforms) against the transforms themselves,
// on a signal with DC and a Nyquist component, which both must remove.
TEST (SpectralFrame, UnchangedResynthesisWithoutTransformsIsTheTransformedOne)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SpectralFrame viaTransforms, direct;
        viaTransforms.prepare (rate);
        direct.prepare (rate);
        const int n = viaTransforms.getFftSize();
        std::mt19937 rng (17u);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        double maxDiff = 0.0, maxLevel = 0.0;
        int unchangedFrames = 0;
        for (int i = 0; i < 10 * n; ++i)
        {
            // The constant 0.3 is the DC part, and the alternating 0.2 is a component at exactly
            // half the sample rate. The noise fills the bins between.
            const float l = dist (rng) + 0.3f + (i % 2 == 0 ? 0.2f : -0.2f);
            const float r = 0.7f * static_cast<float> (std::sin (0.01 * i)) - 0.1f;
            const auto a = step (viaTransforms, l, r);
            direct.inputStep (l, r);
            const auto b = direct.outputStep();
            // Takes the place of copyThrough for this engine of the pair: the frame is added to
            // the output without analyse or resynthesise. Both frames get the same samples in the
            // same step order, so their outputs can be compared sample by sample.
            if (direct.scheduleStep())
            {
                ASSERT_TRUE (direct.resynthesiseUnchanged());
                ++unchangedFrames;
            }
            maxDiff = std::max ({ maxDiff, std::abs (static_cast<double> (a.left - b.left)), std::abs (static_cast<double> (a.right - b.right)) });
            maxLevel = std::max (maxLevel, std::abs (static_cast<double> (a.left)));
        }
        // Ten frame lengths give 1 + 36 = 37 frames. This check and the one on the level keep the
        // comparison from passing on two outputs that are merely silent.
        EXPECT_GT (unchangedFrames, 30);
        EXPECT_GT (maxLevel, 0.2);
        EXPECT_LT (maxDiff, 1e-6) << rate;
    }
}

TEST (SpectralFrame, AbsurdlyLoudFramesAreLeftToTheTransforms)
{
    SpectralFrame frame;
    frame.prepare (48000.0);
    const int n = frame.getFftSize();
    for (int i = 0; i < n; ++i)
    {
        // The spike sits at n / 2, where the window is exactly 1 and does not weaken it. 1e20 is
        // itself a finite float, but its square is beyond the float range.
        frame.inputStep (i == n / 2 ? 1e20f : 0.0f, 0.0f);
        frame.outputStep();
        frame.scheduleStep();
    }
    EXPECT_FALSE (frame.resynthesiseUnchanged());
    // After a refusal nothing may have been added to the output ring, so that a caller can still
    // send the same frame through the transforms without doubling part of it. Four frame lengths
    // of zeros show that the ring stayed empty.
    for (int i = 0; i < 4 * n; ++i)
    {
        const auto o = frame.outputStep();
        ASSERT_EQ (o.left, 0.0f) << i;
        ASSERT_EQ (o.right, 0.0f) << i;
        frame.scheduleStep();
    }
}

TEST (SpectralFrame, ThePreviousFrameCanBeAnalysedAgainFromTheRings)
{
    SpectralFrame frame;
    frame.prepare (48000.0);
    const int n = frame.getFftSize();
    std::mt19937 rng (23u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    auto kept = frame.makeSpectrum();
    auto keptRight = frame.makeSpectrum();
    int frames = 0;
    for (int i = 0; i < 6 * n; ++i)
    {
        frame.inputStep (dist (rng), dist (rng));
        frame.outputStep();
        if (! frame.scheduleStep())
            continue;
        // The first frame has no predecessor to analyse, so the comparison starts with the second.
        if (frames++ > 0)
        {
            auto again = frame.makeSpectrum();
            auto againRight = frame.makeSpectrum();
            // Runs one hop after the frame it repeats. At call 1280 the current frame covers
            // samples 256 to 1279 and the previous one 0 to 1023, so the rings must still hold a
            // hop more than one frame.
            frame.analysePrevious (again.data(), againRight.data());
            ASSERT_EQ (0, std::memcmp (again.data(), kept.data(), kept.size() * sizeof (spectral::Complex)));
            ASSERT_EQ (0, std::memcmp (againRight.data(), keptRight.data(), kept.size() * sizeof (spectral::Complex)));
        }
        frame.analyse();
        // Kept only after the comparison, which needs the spectrum of the frame before. Copying
        // earlier would compare the previous frame with the current one.
        std::copy (frame.getAnalysis (0), frame.getAnalysis (0) + frame.getNumBins(), kept.begin());
        std::copy (frame.getAnalysis (1), frame.getAnalysis (1) + frame.getNumBins(), keptRight.begin());
    }
    EXPECT_GT (frames, 10);
}

TEST (SpectralFrame, ReadingASlotClearsIt)
{
    SpectralFrame frame;
    frame.prepare (48000.0);
    const int n = frame.getFftSize();

    std::mt19937 rng (9u);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    // q is the last position with a non-zero input. The first value ends exactly on a hop boundary
    // and the other two fall between boundaries, so the silence begins at different points of the
    // schedule.
    for (int q : { 3 * n - 1, 3 * n + 100, 5 * n + 37 })
    {
        frame.clear();
        bool sawSignal = false;
        for (int i = 0; i < q + 4 * n; ++i)
        {
            const bool live = i <= q;
            const auto out = step (frame, live ? dist (rng) : 0.0f, live ? dist (rng) : 0.0f);
            sawSignal = sawSignal || out.left != 0.0f;
            // The last frame that can contain q ends at q + n - 1 at the latest and is heard for n
            // samples after that, up to q + 2n - 1. From q + 2n on, any sound would have to come
            // from a slot that was read but not cleared.
            if (i >= q + 2 * n)
            {
                ASSERT_EQ (out.left, 0.0f) << "position " << i << " after q " << q;
                ASSERT_EQ (out.right, 0.0f) << "position " << i << " after q " << q;
            }
        }
        // Makes sure that there was something to clear, since an output that was silent throughout
        // would pass the zero checks too.
        EXPECT_TRUE (sawSignal);
    }
}
