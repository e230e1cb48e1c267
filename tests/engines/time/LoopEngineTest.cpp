#include "TimeEngineSignals.h"
#include "AudioThreadScope.h"
#include "engines/time/LoopEngine.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

using namespace tarnwick;

namespace
{
constexpr double rate48k = 48000.0;
constexpr int latency = 1024;

/** A prepared engine fed with a sine, recording the left output and the play position
    that each output sample was read at. */
struct LoopRig
{
    std::unique_ptr<LoopEngine> engine = std::make_unique<LoopEngine>();
    std::int64_t index = 0;
    double frequency = 1000.0;
    std::vector<float> input, output;
    std::vector<double> positions;

    explicit LoopRig (double sampleRate = rate48k) { engine->prepare (sampleRate, latency); }

    void run (std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i, ++index)
        {
            const float x = timetest::sine (frequency, rate48k, index);
            input.push_back (x);
            const auto out = testsupport::onAudioThread ([&] { return engine->processSample (x, -x); });
            EXPECT_EQ (out.right, -out.left);
            output.push_back (out.left);
            positions.push_back (engine->getPlayPosition());
        }
    }

    /** Drops the speed and processes the capture sample; returns its index. */
    std::int64_t drop (float speed)
    {
        engine->setSpeed (speed);
        run (1);
        return index - 1;
    }

    float liveAt (std::size_t i) const { return i < latency ? 0.0f : input[i - latency]; }
};

std::uint64_t capturedLength (LoopEngine& engine)
{
    engine.setSpeed (0.5f);
    testsupport::onAudioThread ([&] { return engine.processSample (0.0f, 0.0f); });
    return engine.getLoopLength();
}
} // namespace

TEST (LoopEngine, ADropCapturesThePrecedingSliceAndRepeatsItAnOctaveDown)
{
    LoopRig rig;
    rig.run (30000);
    const auto n = rig.drop (0.5f);

    ASSERT_TRUE (rig.engine->isPlaying());
    EXPECT_EQ (rig.engine->getLoopLength(), 12000u);
    EXPECT_EQ (rig.engine->getCaptureStart(), n - latency - 12000);

    rig.run (2 * 24000 + 1000);

    // Away from the seam, and once the DC blocker has settled after the seam's smoothing,
    // the output is the slice's sine at the play position: one slice sample off would miss
    // by up to 2 pi 1000 / 48000 x 0.5 = 0.065.
    const auto start = static_cast<double> (rig.engine->getCaptureStart());
    for (std::size_t i = static_cast<std::size_t> (n) + 2000; i < rig.output.size(); ++i)
    {
        const double before = i == 0 ? 0.0 : rig.positions[i - 1];
        if (before < 3000.0 || before > 12000.0 - 300.0)
            continue;

        const double expected = 0.5 * std::sin (2.0 * pi * 1000.0 * (start + before) / rate48k);
        ASSERT_NEAR (rig.output[i], expected, 0.015) << i;
    }

    // 12 000 samples of slice last 24 000 output samples, seam included, pass after pass.
    rig.run (24000);
    for (auto i = static_cast<std::size_t> (n) + 26000; i + 24000 < rig.output.size(); ++i)
        ASSERT_NEAR (rig.output[i + 24000], rig.output[i], 0.01) << i;
}

TEST (LoopEngine, TheLoopFadesInOver960Samples)
{
    LoopRig rig;
    rig.run (20000);
    rig.drop (0.5f);
    EXPECT_FLOAT_EQ (rig.engine->getWetWeight(), 1.0f / 960.0f);
    rig.run (958);
    EXPECT_LT (rig.engine->getWetWeight(), 1.0f);
    rig.run (1);
    EXPECT_EQ (rig.engine->getWetWeight(), 1.0f);
}

TEST (LoopEngine, SliceLengthFollowsTheSettingsAndStaysInRange)
{
    struct Case
    {
        double sampleRate;
        bool sync;
        double bpm;
        int division;
        double ms;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 48000.0, true, 120.0, 0, 0.0, 3000u },
        { 48000.0, true, 120.0, 1, 0.0, 6000u },
        { 48000.0, true, 120.0, 2, 0.0, 12000u },
        { 48000.0, true, 120.0, 3, 0.0, 24000u },
        { 48000.0, true, 120.0, 4, 0.0, 48000u },
        { 48000.0, true, 120.0, 5, 0.0, 96000u },
        { 48000.0, true, 20.0, 5, 0.0, 576000u }, // the longest slice, 12 s
        { 48000.0, true, 10.0, 5, 0.0, 576000u }, // never more
        { 44100.0, true, 400.0, 0, 0.0, 827u },   // 18.75 ms = 826.875 samples
        { 1000.0, true, 120.0, 0, 0.0, 62u },     // 62.5: ties go to even
        { 1400.0, true, 120.0, 0, 0.0, 88u },     // 87.5
        { 48000.0, false, 120.0, 2, 250.0, 12000u },
        { 48000.0, false, 120.0, 2, 20.0, 960u },
        { 48000.0, false, 120.0, 2, 8000.0, 384000u },
        { 44100.0, false, 120.0, 2, 333.0, 14685u }, // 14685.3
        { 48000.0, false, 120.0, 2, 0.05, 8u },      // never fewer than 8
    };

    auto engine = std::make_unique<LoopEngine>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << (c.sync ? " sync " : " free ") << c.bpm << " " << c.division << " " << c.ms);
        engine->prepare (c.sampleRate, latency);
        EXPECT_EQ (engine->getMaxLoopLength(), static_cast<std::uint64_t> (std::ceil (12.0 * c.sampleRate)));
        engine->setSyncToTempo (c.sync);
        engine->setTempo (c.bpm);
        engine->setDivision (c.division);
        engine->setFreeLength (c.ms);
        EXPECT_EQ (capturedLength (*engine), c.expected);
    }
}

TEST (LoopEngine, MovingBelowOneOnlyChangesTheRate)
{
    LoopRig rig;
    rig.run (20000);
    rig.drop (0.5f);
    const auto start = rig.engine->getCaptureStart();
    rig.engine->setDivision (4); // takes effect only at the next capture

    for (const float s : { 0.3f, 0.9f, 0.1f, 0.999f })
    {
        const double before = rig.engine->getPlayPosition();
        rig.engine->setSpeed (s);
        EXPECT_FALSE (rig.engine->isCaptureRequested());
        rig.run (2000);
        EXPECT_EQ (rig.engine->getCaptureStart(), start);
        EXPECT_EQ (rig.engine->getLoopLength(), 12000u);
        EXPECT_GT (rig.engine->getPlayPosition(), before); // playback went on, not restarted
        EXPECT_EQ (rig.engine->getPlaybackRate(), s);
    }
}

TEST (LoopEngine, BackAtOneFadesOutOver960SamplesAndReArms)
{
    LoopRig rig;
    rig.run (20000);
    rig.drop (0.5f);
    rig.run (5000);
    rig.engine->setDivision (3);
    rig.engine->setSpeed (1.0f);
    rig.run (959);
    EXPECT_TRUE (rig.engine->isPlaying());
    EXPECT_GT (rig.engine->getWetWeight(), 0.0f);
    rig.run (1);
    EXPECT_FALSE (rig.engine->isPlaying());

    const auto idleFrom = rig.output.size() - 1;
    rig.run (3000);
    for (std::size_t i = idleFrom; i < rig.output.size(); ++i)
        ASSERT_EQ (rig.output[i], rig.liveAt (i)) << i;

    const auto n = rig.drop (0.7f); // re-armed: a new slice with the settings now in force
    EXPECT_EQ (rig.engine->getLoopLength(), 24000u);
    EXPECT_EQ (rig.engine->getCaptureStart(), n - latency - 24000);
}

TEST (LoopEngine, ADropDuringTheFadeOutCapturesAtOnceWithoutAStep)
{
    // A slice that is not a whole number of cycles, so the new slice starts elsewhere.
    LoopRig rig;
    rig.frequency = 443.0;
    rig.run (20000);
    rig.drop (0.6f);
    rig.run (7777);
    rig.engine->setSpeed (1.0f);
    rig.run (400);
    const float weight = rig.engine->getWetWeight();
    ASSERT_GT (weight, 0.3f);
    ASSERT_LT (weight, 0.8f);

    const auto n = rig.drop (0.8f);
    EXPECT_EQ (rig.engine->getCaptureStart(), n - latency - 12000);
    EXPECT_FLOAT_EQ (rig.engine->getWetWeight(), weight + (1.0f - weight) / 960.0f);
    rig.run (2000);

    const float sineStep = 0.5f * 2.0f * 3.14159265f * 443.0f / 48000.0f;
    const auto at = static_cast<std::size_t> (n);
    EXPECT_LE (timetest::largestStep (rig.output, at - 50, at + 50), sineStep * 1.05f);
}

TEST (LoopEngine, SpeedZeroHaltsAndFadesThenResumesInPlace)
{
    LoopRig rig;
    rig.run (20000);
    rig.drop (0.5f);
    rig.run (3000);
    rig.engine->setSpeed (0.0f);
    rig.run (240); // the rate reaches 0 on this ramp's last sample
    const double halted = rig.engine->getPlayPosition();
    rig.run (240);
    EXPECT_EQ (rig.engine->getMotionGain(), 0.0);
    EXPECT_EQ (rig.engine->getPlayPosition(), halted);
    rig.run (48000);
    EXPECT_LT (timetest::peak (rig.output, rig.output.size() - 1000, rig.output.size()), 1e-4f);

    rig.engine->setSpeed (0.5f);
    EXPECT_FALSE (rig.engine->isCaptureRequested());
    rig.run (1);
    EXPECT_GT (rig.engine->getPlayPosition(), halted);
    EXPECT_LT (rig.engine->getPlayPosition(), halted + 0.01);
    rig.run (2000);
    EXPECT_GT (timetest::peak (rig.output, rig.output.size() - 500, rig.output.size()), 0.4f);
}

TEST (LoopEngine, NonFiniteSpeedCountsAsOne)
{
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (const float v : values)
    {
        SCOPED_TRACE (v);
        LoopRig rig;
        rig.run (3000);
        rig.engine->setSpeed (v); // idle: no capture
        rig.run (100);
        EXPECT_FALSE (rig.engine->isPlaying());

        rig.drop (0.5f);
        rig.run (2000);
        rig.engine->setSpeed (v); // looping: fades out as at exactly 1
        rig.run (960);
        EXPECT_FALSE (rig.engine->isPlaying());
        EXPECT_EQ (rig.output.back(), rig.liveAt (rig.output.size() - 1));
    }
}

TEST (LoopEngine, ProcessingAllocatesNothingInAnyState)
{
    auto engine = std::make_unique<LoopEngine>();
    engine->prepare (rate48k, latency);
    engine->setDivision (0);
    timetest::Noise noise;
    float sink = 0.0f;

    testsupport::AudioThreadScope audioThread; // fails on any allocation, lock, wait or sleep
    auto run = [&] (int count) {
        for (int i = 0; i < count; ++i)
            sink += testsupport::onAudioThread ([&] { return engine->processSample (noise.next(), noise.next()); }).left;
    };

    run (5000); // idle
    for (const float s : { 0.5f, 0.0f, 0.8f, 1.0f, 0.4f, 1.0f })
    {
        engine->setSpeed (s); // capture, halt, resume, fade, recapture
        run (500);
    }
    run (2000);
    engine->reset();
    run (100);

    EXPECT_EQ (audioThread.faults(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}

TEST (LoopEngine, TheSeamOfASliceWithAPartPeriodStepsNoMoreThanTheToneItself)
{
    // Slices that end a fraction of a period away from where they start: without the seam's
    // smoothing the wrap would jump by up to the tone's full swing. With it, the largest step
    // across the wrap stays within 1.25 times the tone's own largest step (today: 1.00).
    struct Case
    {
        double frequency;
        double sliceMs; // Free length
        float speed;
        double bound; // largest step at the wrap / the tone's own largest step at that speed
    };
    const Case cases[] = {
        { 443.0, 250.0, 0.5f, 1.25 }, // 110.75 periods: an unsmoothed wrap would jump by up to 0.7
        { 443.0, 250.0, 0.9f, 1.25 }, //
        { 1201.0, 20.0, 0.5f, 1.25 }, // 24.02 periods, a 120-sample seam window
        { 97.0, 333.3, 0.25f, 1.25 }, // 32.33 periods
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, " << c.sliceMs << " ms, speed " << c.speed);
        LoopRig rig;
        rig.frequency = c.frequency;
        rig.engine->setSyncToTempo (false);
        rig.engine->setFreeLength (c.sliceMs);
        rig.run (30000);
        const auto n = static_cast<std::size_t> (rig.drop (c.speed));
        rig.run (200000);

        // The tone played back at `speed`: its largest step between neighbouring samples.
        const double toneStep = 0.5 * 2.0 * pi * c.frequency * static_cast<double> (c.speed) / rate48k;
        double atWrap = 0.0, elsewhere = 0.0;
        int wraps = 0;
        for (std::size_t i = n + 3000; i < rig.output.size(); ++i)
        {
            const double step = std::abs (static_cast<double> (rig.output[i]) - static_cast<double> (rig.output[i - 1]));
            const bool wrapped = rig.positions[i - 1] < rig.positions[i - 2];
            const bool nearWrap = rig.positions[i - 1] < 300.0 || rig.positions[i - 1] > static_cast<double> (rig.engine->getLoopLength()) - 300.0;
            wraps += wrapped ? 1 : 0;
            (nearWrap ? atWrap : elsewhere) = std::max (nearWrap ? atWrap : elsewhere, step);
        }
        std::printf ("[ seam ] %g Hz %g ms at %g: wrap %.4f, elsewhere %.4f, tone %.4f (%d wraps)\n", c.frequency, c.sliceMs,
                     static_cast<double> (c.speed), atWrap, elsewhere, toneStep, wraps);
        EXPECT_GE (wraps, 3);
        EXPECT_LE (atWrap, c.bound * toneStep);
    }
}
