// The Modern engine's frame processing: reference channel choice, transient resets, events in
// place, the fast frame against the plain one, and no allocation on the audio thread.
#include "SpectralTestSignals.h"
#include "AudioThreadScope.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace tarnwick;
using namespace spectraltest;

// Drives a SpectralEngine with synthetic signals and reads the result back through its getters and
// its output. The tests prepare an engine first and only then ask it for frame size and hop, since
// signal lengths and event positions are worked out from these. The first frame runs when the
// frame size is reached and another follows every hop, so feeding a chosen number of samples stops
// the engine just before or just after a given frame. The case structs carry input and expected
// result for the parameterised tests, and their stream operators label a failing case.
struct ReferenceCase
{
    float rightScale;
    int expectedChannel;
};

std::ostream& operator<< (std::ostream& os, const ReferenceCase& c)
{
    return os << "right scaled by " << c.rightScale;
}

class ReferenceChannel : public ::testing::TestWithParam<ReferenceCase>
{};

// The cases sit close around the threshold: a scale of 1.0004 gives 1.0008 times the energy and
// stays on the left, 1.0006 gives 1.0012 and switches to the right. Equal channels stay on the
// left too.
TEST_P (ReferenceChannel, IsLeftUnlessTheRightIsMoreThanATenthOfAPercentStronger)
{
    const auto c = GetParam();
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    auto in = noise (n, 0.5f, 12u);
    in.right = in.left;
    for (auto& v : in.right)
        v *= c.rightScale; // energy scales by the square

    engine.setSpeed (0.5f); // frames at exactly full speed measure no frequencies
    // Exactly one frame's length goes in, so the choice read below comes from a single frame and
    // no earlier choice can influence it.
    run (engine, in);
    ASSERT_EQ (engine.getFramesDone(), 1u);
    EXPECT_EQ (engine.getReferenceChannel(), c.expectedChannel) << c.rightScale;
}

INSTANTIATE_TEST_SUITE_P (Energies, ReferenceChannel, ::testing::Values (ReferenceCase { 1.0f, 0 }, ReferenceCase { 1.0004f, 0 }, ReferenceCase { 1.0006f, 1 }, ReferenceCase { 2.0f, 1 }, ReferenceCase { 0.5f, 0 }, ReferenceCase { 0.0f, 0 }));

struct OnsetCase
{
    const char* name;
    float preludeAmplitude;
    int preludeFrames; // frames that run before the onset frame
    bool expectReset;
};

std::ostream& operator<< (std::ostream& os, const OnsetCase& c)
{
    return os << c.name;
}

class TransientReset : public ::testing::TestWithParam<OnsetCase>
{};

TEST_P (TransientReset, ClearsThePhaseOffsetsOnALoudOnsetUnlessTheOnsetFollowsSilence)
{
    const auto c = GetParam();
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const int hop = engine.getHopSize();
    const int bins = engine.getNumBins();

    // The onset frame runs at position n + preludeFrames * hop and holds the last hop samples
    // of the onset; the frame before it holds none.
    const int onsetFramePosition = n + c.preludeFrames * hop;
    // With a frame of 1024, a hop of 256 and 6 prelude frames, the onset frame runs at 2560 and
    // the loud part starts at 2304. The frame before ends at 2304 and so misses it entirely.
    const int onset = onsetFramePosition - hop;
    auto in = noise (onsetFramePosition, c.preludeAmplitude, 30u);
    const auto loud = noise (onsetFramePosition, 0.5f, 31u);
    for (int i = onset; i < onsetFramePosition; ++i)
    {
        in.left[static_cast<size_t> (i)] = loud.left[static_cast<size_t> (i)];
        in.right[static_cast<size_t> (i)] = loud.right[static_cast<size_t> (i)];
    }

    engine.setSpeed (0.5f);
    // Stops one sample short of the onset frame: 2559 samples complete 1 + (2559 - 1024) / 256 = 6
    // frames. The single remaining sample then triggers the frame under test.
    run (engine, in, 0, static_cast<size_t> (onsetFramePosition - 1));
    ASSERT_EQ (engine.getFramesDone(), static_cast<uint64_t> (c.preludeFrames));
    // The first frame leaves the offsets at zero, so at least two audible frames are needed before
    // a reset can be told from offsets that were never set. Silent preludes are exempt.
    if (c.preludeFrames > 1 && c.preludeAmplitude > 0.0f)
    {
        ASSERT_FALSE (allZero (engine.getPhaseOffsets(), bins)); // so a reset would show
    }

    run (engine, in, static_cast<size_t> (onsetFramePosition - 1));
    ASSERT_EQ (engine.getFramesDone(), static_cast<uint64_t> (c.preludeFrames + 1));
    EXPECT_EQ (allZero (engine.getPhaseOffsets(), bins), c.expectReset) << c.name;
}

// The labels contain spaces, which a test name may not, so names are built from the expectation
// and the index: Resets0, Keeps1, Resets2. The index keeps them unique.
INSTANTIATE_TEST_SUITE_P (Onsets, TransientReset, ::testing::Values (OnsetCase { "after a quiet passage", 1e-3f, 6, true }, OnsetCase { "after digital silence", 0.0f, 6, false }, OnsetCase { "first frame after reset", 0.0f, 0, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.expectReset ? "Resets" : "Keeps") + std::to_string (testInfo.index); });

TEST (SpectralEngine, FirstFrameMeasuresAgainstZeroPhasesAndRotatesNothing)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    engine.setSpeed (0.5f);
    run (engine, sine (n, 40.3, n));
    ASSERT_EQ (engine.getFramesDone(), 1u);
    EXPECT_TRUE (allZero (engine.getPhaseOffsets(), engine.getNumBins()));
}

TEST (SpectralEngine, ClickTrainKeepsItsClickTimes)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const int period = 4800; // 100 ms
    const int length = 20 * period;

    Signal in;
    in.left.assign (static_cast<size_t> (length), 0.0f);
    for (int i = period / 2; i < length; i += period)
        for (int j = 0; j < 48; ++j) // 1 ms decaying burst
            in.left[static_cast<size_t> (i + j)] = static_cast<float> (0.8 * std::exp (-j / 8.0) * std::sin (0.9 * j));
    in.right = in.left;

    engine.setSpeed (0.5f);
    const auto out = run (engine, in);

    // Output energy per period falls around each click, one frame late; none drifts away.
    for (int click = period / 2 + 4 * period; click + n + period < length; click += period)
    {
        // The window spans 4800 samples centred on the click's delayed position, and near counts
        // the 2049 within one frame of it. Energy smeared evenly over the period would score about
        // 0.43, well short of 0.95.
        double near = 0.0, all = 0.0;
        for (int i = click + n - period / 2; i < click + n + period / 2; ++i)
        {
            const double e = static_cast<double> (out.left[static_cast<size_t> (i)]) * static_cast<double> (out.left[static_cast<size_t> (i)]);
            all += e;
            if (std::abs (i - (click + n)) <= n)
                near += e;
        }
        ASSERT_GT (all, 0.0);
        EXPECT_GT (near / all, 0.95) << "click at " << click;
    }
}

TEST (SpectralEngine, ProcessingNeverAllocates)
{
    // Every frame size: the transforms' plans run on the buffers of prepare.
    for (double rate : { 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SpectralEngine engine;
        engine.prepare (rate);
        const int n = engine.getFftSize();
        const auto in = noise (20 * n, 0.5f, 99u);

        // Starts only after prepare and the test signal have taken their memory, so that the
        // counts cover processing and reset alone.
        testsupport::ScopedAllocationWatch watch;
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            // A new speed every three frame lengths cycles through 0, 0.33, 0.66 and 0.99, so
            // standstill and the changes between speeds are watched as well as steady running.
            if (i % static_cast<size_t> (3 * n) == 0)
                engine.setSpeed (static_cast<float> ((i / static_cast<size_t> (3 * n)) % 4) * 0.33f);
            testsupport::onAudioThread ([&] { return engine.processSample (in.left[i], in.right[i]); });
        }
        engine.reset();
        // A quarter of the signal is 5n samples, or 1 + 16 = 17 frames at a hop of n / 4. The
        // check for more than ten frames thus holds even when counting restarts at the reset.
        for (size_t i = 0; i < in.left.size() / 4; ++i)
            testsupport::onAudioThread ([&] { return engine.processSample (in.left[i], in.right[i]); });

        EXPECT_EQ (watch.allocations(), 0u) << rate;
        EXPECT_EQ (watch.locks(), 0u) << rate;
        EXPECT_GT (engine.getFramesDone(), 10u) << rate;
    }
}
