/*
 * Drives the Classic engine one sample at a time and checks its behaviour from outside: sizes
 * after prepare, pitch and level while dragging, and the joins between live signal, drag, halt,
 * return and re-anchor. The rig stores input and output under one running sample number, so a test
 * can compute on which sample an event must fall and compare the output there with the input 1024
 * samples earlier. Tests let the live path fill before they change speed, and each run carries on
 * where the last one stopped.
 */
#include "TimeEngineSignals.h"
#include "AudioThreadScope.h"
#include "engines/time/ClassicEngine.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace tarnwick;

namespace
{
constexpr double rate48k = 48000.0;

/** A prepared engine fed with a sine (or noise), recording the left output. */
struct ClassicRig
{
    std::unique_ptr<ClassicEngine> engine = std::make_unique<ClassicEngine>();
    // Number of samples fed so far. It continues across runs, which keeps the sine's phase
    // unbroken, and the newest sample's position is index - 1.
    std::int64_t index = 0;
    double frequency = 1000.0;
    bool useNoise = false;
    timetest::Noise noise;
    std::vector<float> input, output;

    explicit ClassicRig (double maxSeconds = 2.0) { engine->prepare (rate48k, maxSeconds, 1024); }

    void run (std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i, ++index)
        {
            const float x = useNoise ? noise.next() : timetest::sine (frequency, rate48k, index);
            input.push_back (x);
            output.push_back (testsupport::onAudioThread ([&] { return engine->processSample (x, -x); }).left);
        }
    }

    /** The input that the live path puts out at output position `i`. */
    float liveAt (std::size_t i) const { return i < 1024 ? 0.0f : input[i - 1024]; }
};
} // namespace

TEST (ClassicEngine, PreparedSizesFollowTheRateAndTheLatencyHint)
{
    // The buffer holds the requested seconds plus the latency plus 64: 30 x 48000 + 1024 + 64 =
    // 1441088. Ramp and fade are 5 ms and 20 ms, cut to whole samples: 44100 x 0.005 = 220.5 gives
    // 220.
    struct Case
    {
        double sampleRate;
        int hint;
        int latency;
        std::uint64_t bufferSize;
        int ramp;
        int fade;
    };
    const Case cases[] = {
        { 48000.0, 1024, 1024, 1441088u, 240, 960 },
        { 48000.0, 0, 1536, 1440000u + 1536u + 64u, 240, 960 },
        { 48000.0, 10, 32, 1440000u + 32u + 64u, 240, 960 },
        { 44100.0, 0, 1411, 1323000u + 1411u + 64u, 220, 882 },
        { 96000.0, 2048, 2048, 2880000u + 2048u + 64u, 480, 1920 },
    };

    // One engine goes through all the cases, so each prepare must also replace the sizes left by
    // the one before.
    auto engine = std::make_unique<ClassicEngine>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hint);
        engine->prepare (c.sampleRate, 30.0, c.hint);
        EXPECT_EQ (engine->getLatency(), c.latency);
        EXPECT_EQ (engine->getBufferSize(), c.bufferSize);
        EXPECT_EQ (engine->getRampLength(), c.ramp);
        EXPECT_EQ (engine->getFadeLength(), c.fade);
    }
}

TEST (ClassicEngine, DragHalvesThePitchAndSpeedSetsTheLevel)
{
    struct Case
    {
        float speed;
        double frequency;
        double expectedFrequency;
        float expectedGain;
    };
    // The expected frequency is speed times input, such as 8000 x 0.01 = 80 Hz. The expected gain
    // below 2 % is speed / 0.02, so 0.005 gives 0.25.
    const Case cases[] = {
        { 0.5f, 1000.0, 500.0, 1.0f },
        { 0.25f, 4000.0, 1000.0, 1.0f },
        { 0.01f, 8000.0, 80.0, 0.5f }, // below 2 % the level falls in proportion
        { 0.005f, 8000.0, 40.0, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        ClassicRig rig;
        rig.frequency = c.frequency;
        rig.run (4096);
        rig.engine->setSpeed (c.speed);
        rig.run (48000 + 12000);

        EXPECT_TRUE (rig.engine->isDragging());
        EXPECT_NEAR (rig.engine->getMotionGain(), c.expectedGain, 1e-6);
        // Skips 12000 samples after the speed change, then measures exactly one second, so half
        // the zero crossings is the frequency in Hz.
        const std::size_t begin = 4096 + 12000, end = begin + 48000;
        const double measured = timetest::zeroCrossings (rig.output, begin, end) / 2.0;
        EXPECT_NEAR (measured, c.expectedFrequency, 1.0 + c.expectedFrequency * 0.002);
        EXPECT_NEAR (timetest::peak (rig.output, begin, end), 0.5f * c.expectedGain, 0.02f * c.expectedGain);
    }
}

TEST (ClassicEngine, ADragStartsFromTheLiveSignalWithoutAStep)
{
    ClassicRig rig;
    rig.frequency = 440.0;
    rig.run (5000);
    rig.engine->setSpeed (0.999f);
    rig.run (1);
    EXPECT_TRUE (rig.engine->isDragging());
    rig.run (2000);

    // The live sine moves at most 2 pi 440 / 48000 x 0.5 per sample.
    const float sineStep = 0.5f * 2.0f * 3.14159265f * 440.0f / 48000.0f;
    // The range opens ten samples before the speed change at 5000, so it includes the join itself.
    EXPECT_LE (timetest::largestStep (rig.output, 4990, 7000), sineStep * 1.02f);
    EXPECT_NEAR (rig.output[5000], rig.liveAt (5000), 1e-4f);
}

TEST (ClassicEngine, SpeedZeroFadesToSilenceWithinTwoRamps)
{
    ClassicRig rig;
    rig.run (5000);
    rig.engine->setSpeed (0.0f);
    rig.run (480);
    EXPECT_EQ (rig.engine->getMotionGain(), 0.0);
    rig.run (48000);
    EXPECT_EQ (rig.engine->currentRate(), 0.0);

    // Nothing of the signal is left: only the DC blocker's remainder, decaying at its 5 Hz
    // pole, y[n+1] = a y[n], and gone after a second.
    const double a = std::exp (dcBlockerPoleExponent / rate48k);
    // Starts at 5481 so that both samples of the first pair, 5480 and 5481, come after the 480
    // fading samples.
    for (std::size_t i = 5000 + 481; i < 5000 + 4480; ++i)
        ASSERT_NEAR (rig.output[i], a * static_cast<double> (rig.output[i - 1]), 1e-7) << i;
    EXPECT_LT (timetest::peak (rig.output, 5000 + 480 + 48000 - 1000, 5000 + 480 + 48000), 1e-4f);
}

TEST (ClassicEngine, ReturnToOneIsLiveExactlyAfterTheRampAndFadeLength)
{
    ClassicRig rig;
    // The 1000 Hz sine repeats every 48 samples and could hide an output shifted by a whole
    // period; noise shows any shift.
    rig.useNoise = true;
    rig.run (3000);
    rig.engine->setSpeed (0.5f);
    rig.run (5000);
    rig.engine->setSpeed (1.0f);

    // The rate ramp ends on its 240th sample, which is the fade's first (weight 0); the
    // 961st fade sample (weight 1) is the first live one.
    const std::size_t returnStart = 8000;
    // 8000 + 239 + 960 = 9199. The run below therefore ends on sample 9198, the last blended one,
    // where the engine must still be returning.
    const std::size_t firstLive = returnStart + 239 + 960;
    rig.run (239 + 960);
    EXPECT_TRUE (rig.engine->isReturning());
    EXPECT_NE (rig.output[firstLive - 1], rig.liveAt (firstLive - 1));
    rig.run (5000);
    EXPECT_FALSE (rig.engine->isDragging());

    // Exact equality: from here on the output must be the delayed input itself, with no trace of
    // interpolation or filtering.
    for (std::size_t i = firstLive; i < rig.output.size(); ++i)
        ASSERT_EQ (rig.output[i], rig.liveAt (i)) << i;
}

TEST (ClassicEngine, AnAlmostFullSpeedNeverReturns)
{
    ClassicRig rig (4.0);
    rig.run (2000);
    rig.engine->setSpeed (0.9999f);
    // At this speed the head loses 0.0001 of a sample per sample, only about 14 over the whole
    // run, yet that must not count as full speed.
    rig.run (48000 * 3);
    EXPECT_TRUE (rig.engine->isDragging());
    EXPECT_FALSE (rig.engine->isReturning());
}

TEST (ClassicEngine, ALongHoldReanchorsAndTheDragGoesOn)
{
    for (const float speed : { 0.5f, 0.25f })
    {
        SCOPED_TRACE (speed);
        ClassicRig rig (0.25); // a 13 088-sample ring: the head needs catching up often
        const auto size = static_cast<double> (rig.engine->getBufferSize());
        rig.run (3000);
        rig.engine->setSpeed (speed);

        int reanchors = 0;
        bool wasReanchoring = false;
        for (int i = 0; i < 200000; ++i)
        {
            // Single steps, so that the end of each re-anchor is seen on the sample where it
            // happens.
            rig.run (1);
            const double lag = static_cast<double> (rig.index - 1) - rig.engine->getReadPosition();
            ASSERT_LT (lag, size - 8.0) << i; // every tap stays inside the ring
            ASSERT_TRUE (rig.engine->isDragging());

            if (wasReanchoring && ! rig.engine->isReanchoring())
            {
                ++reanchors;
                // The bound is the 1024 samples of latency plus about one 960-sample fade, during
                // which the head can fall behind by at most one sample per sample.
                EXPECT_LT (lag, 1024.0 + 961.0) << "caught up with the live position";
            }
            wasReanchoring = rig.engine->isReanchoring();
        }

        // At speed 0.5 the lag grows by half a sample per sample, so going from 1024 to 13088
        // takes about 24000 samples, which fits some eight times into 200000. At 0.25 it fills
        // faster.
        EXPECT_GE (reanchors, 4);

        // No gap in the sound: every 1000-sample stretch keeps the sine's level.
        for (std::size_t b = 6000; b + 1000 <= rig.output.size(); b += 1000)
            ASSERT_GT (timetest::peak (rig.output, b, b + 1000), 0.3f) << b;
    }
}

TEST (ClassicEngine, PrepareWithANewRateDropsADrag)
{
    ClassicRig rig;
    rig.engine->setSpeed (0.5f);
    rig.run (3000);
    // Without a drag in progress here, the checks after prepare would prove nothing.
    ASSERT_TRUE (rig.engine->isDragging());

    rig.engine->prepare (96000.0, 1.0, 2048);
    EXPECT_FALSE (rig.engine->isDragging());
    EXPECT_EQ (rig.engine->currentRate(), 1.0);
    EXPECT_EQ (rig.engine->getRampLength(), 480);

    // Fresh input instead of the rig's run, because the rig's sine and its liveAt assume the old
    // rate and the latency of 1024. The 2048 leading zeros also show that nothing of the earlier
    // sine is left in the buffer.
    timetest::Noise noise;
    std::vector<float> in;
    for (int i = 0; i < 6000; ++i)
    {
        in.push_back (noise.next());
        const float out = testsupport::onAudioThread ([&] { return rig.engine->processSample (in.back(), in.back()); }).left;
        ASSERT_EQ (out, i < 2048 ? 0.0f : in[static_cast<std::size_t> (i - 2048)]) << i;
    }
}

TEST (ClassicEngine, ProcessingAllocatesNothingInAnyState)
{
    auto engine = std::make_unique<ClassicEngine>();
    // Prepared before the scope below opens, since setting up may allocate. The short buffer makes
    // the head run out of room soon: at speed 0.3 the lag grows by 0.7 per sample and fills it in
    // about 17000 samples.
    engine->prepare (rate48k, 0.25, 1024);
    timetest::Noise noise;
    float sink = 0.0f;

    testsupport::AudioThreadScope audioThread; // fails on any allocation, lock, wait or sleep
    auto run = [&] (int count) {
        for (int i = 0; i < count; ++i)
            sink += testsupport::onAudioThread ([&] { return engine->processSample (noise.next(), noise.next()); }).left + engine->delayedInput (1);
    };

    run (2000);                                      // idle
    for (const float s : { 0.5f, 0.0f, 0.7f, 1.0f }) // drag, halt, drag, return
    {
        engine->setSpeed (s);
        // Longer than the 240-sample ramp and 960-sample fade together, so each change completes
        // before the next speed is set.
        run (3000);
    }
    engine->setSpeed (0.3f);
    run (60000); // several re-anchors
    // Reset runs inside the scope too, so it is held to the same rule as processing.
    engine->reset();
    run (100);

    EXPECT_EQ (audioThread.faults(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}
