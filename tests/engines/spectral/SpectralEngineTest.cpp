// The Modern engine's speed behaviour: pass-through at full speed, the frame schedule, the
// crossover, pitch factor and gain, standstill, and non-finite or out-of-range speeds.
#include "SpectralTestSignals.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;
using namespace spectraltest;

// Checks how a speed setting reaches the output, either by comparing samples with the delayed
// input or a twin engine, or by measuring pitch and level of a steady tone. setSpeed only sets
// targets; the ramps for speed, wet mix and motion gain then advance as samples are processed, so
// the tests run at least a ramp's length before they expect settled values. The dry path is the
// input one frame later, which makes in[i - n] the reference wherever the engine should be
// transparent. Sizes are read after prepare because they depend on the sample rate.
class SpectralEngineAtRate : public ::testing::TestWithParam<double>
{};

TEST_P (SpectralEngineAtRate, FullSpeedPassesTheInputThroughOneFrameLaterBitForBit)
{
    SpectralEngine engine;
    engine.prepare (GetParam());
    const int n = engine.getFftSize();
    const auto in = noise (6 * n, 0.9f, 21u);

    // The first round sets no speed at all, so it also pins full speed as the state that prepare
    // leaves behind.
    for (int round = 0; round < 3; ++round) // after prepare, after reset, after a detour through 0.5
    {
        if (round == 2)
        {
            engine.setSpeed (0.5f);
            run (engine, in, 0, static_cast<size_t> (2 * n));
            engine.setSpeed (1.0f);
            // Only one ramp's length runs here, so the reset comes while audio from the slowed
            // stretch may still be waiting in the engine. Any of it that survived would break the
            // exact comparison below.
            run (engine, in, 0, static_cast<size_t> (engine.getRampLength())); // fade back to dry
            engine.reset();
        }

        const auto out = run (engine, in);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const float expectedL = i < static_cast<size_t> (n) ? 0.0f : in.left[i - static_cast<size_t> (n)];
            const float expectedR = i < static_cast<size_t> (n) ? 0.0f : in.right[i - static_cast<size_t> (n)];
            ASSERT_EQ (out.left[i], expectedL) << "sample " << i << " round " << round;
            ASSERT_EQ (out.right[i], expectedR) << "sample " << i << " round " << round;
        }
        engine.reset();
    }
}

TEST_P (SpectralEngineAtRate, FirstFrameAfterTheFirstFullFrameThenEveryHop)
{
    SpectralEngine engine;
    engine.prepare (GetParam());
    const int n = engine.getFftSize();
    const int hop = engine.getHopSize();
    engine.setSpeed (0.5f);

    for (int call = 1; call <= 4 * n; ++call)
    {
        testsupport::onAudioThread ([&] { return engine.processSample (0.1f, -0.1f); });
        // Integer division gives the steps. With a frame of 1024 and a hop of 256, call 1023
        // expects 0 frames, calls 1024 to 1279 expect 1, and call 1280 expects 2.
        const uint64_t expected = call < n ? 0u : static_cast<uint64_t> (1 + (call - n) / hop);
        ASSERT_EQ (engine.getFramesDone(), expected) << "call " << call;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectralEngineAtRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0, 384000.0));

TEST (SpectralEngine, RampLengthIsFiveMilliseconds)
{
    // At 44100 Hz five milliseconds are 220.5 samples and the half is dropped. The three ramps
    // must share one length so that speed, wet mix and gain arrive together.
    for (auto [rate, length] : { std::pair { 48000.0, 240 }, std::pair { 44100.0, 220 }, std::pair { 96000.0, 480 } })
    {
        SpectralEngine engine;
        engine.prepare (rate);
        EXPECT_EQ (engine.getRampLength(), length) << rate;
        EXPECT_EQ (engine.getWetRamp().length, length);
        EXPECT_EQ (engine.getSpeedRamp().length, length);
        EXPECT_EQ (engine.getMotionGain().length, length);
    }
}

TEST (SpectralEngine, LeavingFullSpeedCrossesOverInOneRampAndReturningRestoresTheDryPath)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const int ramp = engine.getRampLength();
    const auto in = sine (12 * n, 20.3, n);
    size_t pos = 0;
    // pos has already moved on when step returns, so the sample just fed is pos - 1 and its dry
    // counterpart lies at pos - 1 - n.
    auto step = [&] { const auto o = testsupport::onAudioThread ([&] { return engine.processSample (in.left[pos], in.right[pos]); }); ++pos; return o; };

    // Three frame lengths at full speed fill the delay first, which also keeps the index pos - 1 -
    // n from going below zero in the comparisons that follow.
    for (int i = 0; i < 3 * n; ++i)
        step();

    engine.setSpeed (0.5f);
    bool differsFromDry = false;
    for (int i = 1; i <= ramp; ++i)
    {
        const auto out = step();
        differsFromDry = differsFromDry || out.left != in.left[pos - 1 - static_cast<size_t> (n)];
        // The wet ramp must lie strictly between its ends for the first ramp - 1 samples and land
        // exactly on 1 with the last. At 48 kHz that is 239 samples in between and the end at the
        // 240th.
        if (i < ramp)
        {
            ASSERT_GT (engine.getWetRamp().value, 0.0f);
            ASSERT_LT (engine.getWetRamp().value, 1.0f);
        }
    }
    EXPECT_TRUE (differsFromDry);
    EXPECT_EQ (engine.getWetRamp().value, 1.0f);
    EXPECT_EQ (engine.getSpeedRamp().value, 0.5f);

    for (int i = 0; i < 4 * n; ++i)
        step();

    engine.setSpeed (1.0f);
    for (int i = 0; i < ramp; ++i)
        step();
    // Exact equality from the first sample after the ramp: a wet share left at even a tiny value
    // would show here.
    for (int i = 0; i < n; ++i)
    {
        const auto out = step();
        ASSERT_EQ (out.left, in.left[pos - 1 - static_cast<size_t> (n)]);
        ASSERT_EQ (out.right, in.right[pos - 1 - static_cast<size_t> (n)]);
    }
}

struct PitchCase
{
    float speed;
    double inputBins;
    // The input position times the speed, but never less than a sixteenth of it: 0.25 * 81 =
    // 20.25, while speed 0.03 gives 161 / 16 = 10.0625.
    double outputBins;
    float gain;
};

std::ostream& operator<< (std::ostream& os, const PitchCase& c)
{
    return os << "speed " << c.speed << ", " << c.inputBins << " bins";
}

class PitchFactor : public ::testing::TestWithParam<PitchCase>
{};

// Only the last eight frame lengths are measured, well after the ramps and the first overlapping
// frames have settled.
TEST_P (PitchFactor, SteadySineComesOutAtTheLoweredFrequencyWithTheMotionGain)
{
    const auto c = GetParam();
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const auto in = sine (16 * n, c.inputBins, n, 0.5f);

    engine.setSpeed (c.speed);
    const auto out = run (engine, in);
    EXPECT_EQ (engine.getMotionGain().value, c.gain);

    const auto steady = tail (out.left, static_cast<size_t> (8 * n));
    // The search runs from half to one and a half times the expected position. At speed 0.75 that
    // is about 11.3 to 34 and still includes the input's 30.2, so a tone left at its old pitch
    // would be found and fail the next check.
    const double found = strongestBin (steady, 0.5 * c.outputBins, 1.5 * c.outputBins, n);
    EXPECT_NEAR (found, c.outputBins, 0.1) << "speed " << c.speed;
    const auto gain = static_cast<double> (c.gain);
    // The input amplitude is 0.5, so the output must be within a tenth of 0.5 * gain. At gain 0.48
    // that means 0.24, give or take 0.024.
    EXPECT_NEAR (amplitudeAt (steady, found, n), 0.5 * gain, 0.1 * 0.5 * gain);
    EXPECT_LT (amplitudeAt (steady, c.inputBins, n), 0.01 * gain); // the original pitch is gone
}

INSTANTIATE_TEST_SUITE_P (Speeds, PitchFactor, ::testing::Values (PitchCase { 0.5f, 40.3, 20.15, 1.0f }, PitchCase { 0.25f, 81.0, 20.25, 1.0f }, PitchCase { 0.75f, 30.2, 22.65, 1.0f }, PitchCase { 0.03f, 161.0, 161.0 / 16.0, 16.0f * 0.03f })); // pitch holds at 1/16, gain 0.48

TEST (SpectralEngine, StandstillIsSilentWhileFramesKeepRunning)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const auto in = noise (12 * n, 0.5f, 4u);

    engine.setSpeed (0.0f);
    const auto out = run (engine, in);
    // Twice the ramp is 480 samples, less than one frame. The loop therefore also covers the time
    // from sample n onward, when the delayed input would be heard if the dry path were still open.
    const auto settle = static_cast<size_t> (2 * engine.getRampLength());
    for (size_t i = settle; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << i;
        ASSERT_EQ (out.right[i], 0.0f) << i;
    }
    // Twelve frame lengths at a hop of n / 4 make 1 + 44 = 45 frames, the same schedule as at any
    // other speed.
    EXPECT_EQ (engine.getFramesDone(), static_cast<uint64_t> (1 + (12 * n - n) / engine.getHopSize()));
}

class NonFiniteSpeed : public ::testing::TestWithParam<float>
{};

TEST_P (NonFiniteSpeed, BehavesAsFullSpeed)
{
    SpectralEngine viaNonFinite, viaOne;
    viaNonFinite.prepare (48000.0);
    viaOne.prepare (48000.0);
    const int n = viaOne.getFftSize();
    const auto in = noise (10 * n, 0.5f, 8u);

    // Both engines start out slowed, so the value under test has to cause a real return to full
    // speed. An engine that merely ignored it would stay at 0.5 and differ.
    for (auto* e : { &viaNonFinite, &viaOne })
        e->setSpeed (0.5f);
    const auto a = run (viaNonFinite, in, 0, static_cast<size_t> (3 * n));
    const auto b = run (viaOne, in, 0, static_cast<size_t> (3 * n));

    viaNonFinite.setSpeed (GetParam());
    viaOne.setSpeed (1.0f);
    // Negative infinity must give 1 as well. Plain clamping would turn it into 0, a standstill.
    EXPECT_EQ (viaNonFinite.getSpeedSetting(), 1.0f);

    const auto c = run (viaNonFinite, in, static_cast<size_t> (3 * n));
    const auto d = run (viaOne, in, static_cast<size_t> (3 * n));
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (c.left, d.left);
    EXPECT_EQ (c.right, d.right);
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteSpeed, ::testing::Values (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()));

TEST (SpectralEngine, OutOfRangeSpeedsAreClamped)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    engine.setSpeed (1.5f);
    EXPECT_EQ (engine.getSpeedSetting(), 1.0f);
    // The wet target shows that the clamped value is the one acted on: 1.5 selects the dry path as
    // full speed does, and -0.2 the fully wet path as standstill does.
    EXPECT_EQ (engine.getWetRamp().target, 0.0f);
    engine.setSpeed (-0.2f);
    EXPECT_EQ (engine.getSpeedSetting(), 0.0f);
    EXPECT_EQ (engine.getWetRamp().target, 1.0f);
}
