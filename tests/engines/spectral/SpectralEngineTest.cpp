// The Modern engine: pass-through at full speed, the frame schedule, the speed crossover,
// pitch factor and gain, event timing, reference channel choice, transient resets, the fast
// transform against the reference, and no allocation on the audio thread.
#include "engines/spectral/SpectralEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Signal
{
    std::vector<float> left, right;
};

Signal sine (int length, double bins, int fftSize, float amplitude = 0.5f)
{
    Signal s;
    for (int i = 0; i < length; ++i)
    {
        const auto v = amplitude * static_cast<float> (std::sin (twoPi * bins * i / fftSize));
        s.left.push_back (v);
        s.right.push_back (v);
    }
    return s;
}

Signal noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }
    return s;
}

Signal run (SpectralEngine& engine, const Signal& in, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    Signal out;
    for (size_t i = from; i < std::min (to, in.left.size()); ++i)
    {
        const auto o = engine.processSample (in.left[i], in.right[i]);
        out.left.push_back (o.left);
        out.right.push_back (o.right);
    }
    return out;
}

/** Hann-windowed DFT magnitude of x at `bins` cycles per fftSize samples, as a sine amplitude. */
double amplitudeAt (const std::vector<float>& x, double bins, int fftSize)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    const auto n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * static_cast<double> (i) / static_cast<double> (n));
        const double angle = twoPi * bins * static_cast<double> (i) / fftSize;
        re += w * static_cast<double> (x[i]) * std::cos (angle);
        im += w * static_cast<double> (x[i]) * std::sin (angle);
        weight += w;
    }
    return 2.0 * std::hypot (re, im) / weight;
}

/** Frequency (in bins of fftSize) of the strongest component of x between lo and hi bins. */
double strongestBin (const std::vector<float>& x, double lo, double hi, int fftSize)
{
    double best = lo, bestAmplitude = -1.0;
    for (double f = lo; f <= hi; f += 0.02)
    {
        const double a = amplitudeAt (x, f, fftSize);
        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }
    }
    return best;
}

std::vector<float> tail (const std::vector<float>& x, size_t count)
{
    return { x.end() - static_cast<std::ptrdiff_t> (count), x.end() };
}

bool allZero (const double* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (values[k] != 0.0)
            return false;
    return true;
}
} // namespace

class SpectralEngineAtRate : public ::testing::TestWithParam<double> {};

TEST_P (SpectralEngineAtRate, FullSpeedPassesTheInputThroughOneFrameLaterBitForBit)
{
    SpectralEngine engine;
    engine.prepare (GetParam());
    const int n = engine.getFftSize();
    const auto in = noise (6 * n, 0.9f, 21u);

    for (int round = 0; round < 3; ++round) // after prepare, after reset, after a detour through 0.5
    {
        if (round == 2)
        {
            engine.setSpeed (0.5f);
            run (engine, in, 0, static_cast<size_t> (2 * n));
            engine.setSpeed (1.0f);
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
        engine.processSample (0.1f, -0.1f);
        const uint64_t expected = call < n ? 0u : static_cast<uint64_t> (1 + (call - n) / hop);
        ASSERT_EQ (engine.getFramesDone(), expected) << "call " << call;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectralEngineAtRate, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (SpectralEngine, RampLengthIsFiveMilliseconds)
{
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
    auto step = [&] { const auto o = engine.processSample (in.left[pos], in.right[pos]); ++pos; return o; };

    for (int i = 0; i < 3 * n; ++i)
        step();

    engine.setSpeed (0.5f);
    bool differsFromDry = false;
    for (int i = 1; i <= ramp; ++i)
    {
        const auto out = step();
        differsFromDry = differsFromDry || out.left != in.left[pos - 1 - static_cast<size_t> (n)];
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
    double outputBins;
    float gain;
};

std::ostream& operator<< (std::ostream& os, const PitchCase& c)
{
    return os << "speed " << c.speed << ", " << c.inputBins << " bins";
}

class PitchFactor : public ::testing::TestWithParam<PitchCase> {};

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
    const double found = strongestBin (steady, 0.5 * c.outputBins, 1.5 * c.outputBins, n);
    EXPECT_NEAR (found, c.outputBins, 0.1) << "speed " << c.speed;
    const auto gain = static_cast<double> (c.gain);
    EXPECT_NEAR (amplitudeAt (steady, found, n), 0.5 * gain, 0.1 * 0.5 * gain);
    EXPECT_LT (amplitudeAt (steady, c.inputBins, n), 0.01 * gain); // the original pitch is gone
}

INSTANTIATE_TEST_SUITE_P (Speeds, PitchFactor, ::testing::Values (
    PitchCase { 0.5f, 40.3, 20.15, 1.0f },
    PitchCase { 0.25f, 81.0, 20.25, 1.0f },
    PitchCase { 0.75f, 30.2, 22.65, 1.0f },
    PitchCase { 0.03f, 161.0, 161.0 / 16.0, 16.0f * 0.03f })); // pitch holds at 1/16, gain 0.48

TEST (SpectralEngine, StandstillIsSilentWhileFramesKeepRunning)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const auto in = noise (12 * n, 0.5f, 4u);

    engine.setSpeed (0.0f);
    const auto out = run (engine, in);
    const auto settle = static_cast<size_t> (2 * engine.getRampLength());
    for (size_t i = settle; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << i;
        ASSERT_EQ (out.right[i], 0.0f) << i;
    }
    EXPECT_EQ (engine.getFramesDone(), static_cast<uint64_t> (1 + (12 * n - n) / engine.getHopSize()));
}

class NonFiniteSpeed : public ::testing::TestWithParam<float> {};

TEST_P (NonFiniteSpeed, BehavesAsFullSpeed)
{
    SpectralEngine viaNonFinite, viaOne;
    viaNonFinite.prepare (48000.0);
    viaOne.prepare (48000.0);
    const int n = viaOne.getFftSize();
    const auto in = noise (10 * n, 0.5f, 8u);

    for (auto* e : { &viaNonFinite, &viaOne })
        e->setSpeed (0.5f);
    const auto a = run (viaNonFinite, in, 0, static_cast<size_t> (3 * n));
    const auto b = run (viaOne, in, 0, static_cast<size_t> (3 * n));

    viaNonFinite.setSpeed (GetParam());
    viaOne.setSpeed (1.0f);
    EXPECT_EQ (viaNonFinite.getSpeedSetting(), 1.0f);

    const auto c = run (viaNonFinite, in, static_cast<size_t> (3 * n));
    const auto d = run (viaOne, in, static_cast<size_t> (3 * n));
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (c.left, d.left);
    EXPECT_EQ (c.right, d.right);
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteSpeed, ::testing::Values (
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity()));

TEST (SpectralEngine, OutOfRangeSpeedsAreClamped)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    engine.setSpeed (1.5f);
    EXPECT_EQ (engine.getSpeedSetting(), 1.0f);
    EXPECT_EQ (engine.getWetRamp().target, 0.0f);
    engine.setSpeed (-0.2f);
    EXPECT_EQ (engine.getSpeedSetting(), 0.0f);
    EXPECT_EQ (engine.getWetRamp().target, 1.0f);
}

struct ReferenceCase
{
    float rightScale;
    int expectedChannel;
};

std::ostream& operator<< (std::ostream& os, const ReferenceCase& c)
{
    return os << "right scaled by " << c.rightScale;
}

class ReferenceChannel : public ::testing::TestWithParam<ReferenceCase> {};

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

    run (engine, in);
    ASSERT_EQ (engine.getFramesDone(), 1u);
    EXPECT_EQ (engine.getReferenceChannel(), c.expectedChannel) << c.rightScale;
}

INSTANTIATE_TEST_SUITE_P (Energies, ReferenceChannel, ::testing::Values (
    ReferenceCase { 1.0f, 0 }, ReferenceCase { 1.0004f, 0 }, ReferenceCase { 1.0006f, 1 },
    ReferenceCase { 2.0f, 1 }, ReferenceCase { 0.5f, 0 }, ReferenceCase { 0.0f, 0 }));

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

class TransientReset : public ::testing::TestWithParam<OnsetCase> {};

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
    const int onset = onsetFramePosition - hop;
    auto in = noise (onsetFramePosition, c.preludeAmplitude, 30u);
    const auto loud = noise (onsetFramePosition, 0.5f, 31u);
    for (int i = onset; i < onsetFramePosition; ++i)
    {
        in.left[static_cast<size_t> (i)] = loud.left[static_cast<size_t> (i)];
        in.right[static_cast<size_t> (i)] = loud.right[static_cast<size_t> (i)];
    }

    engine.setSpeed (0.5f);
    run (engine, in, 0, static_cast<size_t> (onsetFramePosition - 1));
    ASSERT_EQ (engine.getFramesDone(), static_cast<uint64_t> (c.preludeFrames));
    if (c.preludeFrames > 1 && c.preludeAmplitude > 0.0f)
    {
        ASSERT_FALSE (allZero (engine.getPhaseOffsets(), bins)); // so a reset would show
    }

    run (engine, in, static_cast<size_t> (onsetFramePosition - 1));
    ASSERT_EQ (engine.getFramesDone(), static_cast<uint64_t> (c.preludeFrames + 1));
    EXPECT_EQ (allZero (engine.getPhaseOffsets(), bins), c.expectReset) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Onsets, TransientReset, ::testing::Values (
    OnsetCase { "after a quiet passage", 1e-3f, 6, true },
    OnsetCase { "after digital silence", 0.0f, 6, false },
    OnsetCase { "first frame after reset", 0.0f, 0, true }),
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

namespace
{
// Two tones in noise whose louder channel changes every 700 samples, so the reference
// channel keeps switching between frames.
Signal alternatingStereo (int length, int fftSize)
{
    auto in = noise (length, 0.05f, 77u);
    const auto a = sine (length, 30.4, fftSize, 0.4f);
    const auto b = sine (length, 71.9, fftSize, 0.3f);
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        const bool leftLouder = (i / 700) % 2 == 0;
        in.left[i] = (in.left[i] + a.left[i]) * (leftLouder ? 1.0f : 0.5f);
        in.right[i] = (in.right[i] + b.right[i]) * (leftLouder ? 0.5f : 1.0f);
    }
    return in;
}

/** Runs the signal, counting how often the reference channel changed between frames. */
Signal runCountingSwitches (SpectralEngine& engine, const Signal& in, int& switches)
{
    Signal out;
    uint64_t frames = 0;
    int reference = 0;
    switches = 0;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        const auto o = engine.processSample (in.left[i], in.right[i]);
        out.left.push_back (o.left);
        out.right.push_back (o.right);
        if (engine.getFramesDone() != frames)
        {
            frames = engine.getFramesDone();
            switches += engine.getReferenceChannel() != reference ? 1 : 0;
            reference = engine.getReferenceChannel();
        }
    }
    return out;
}
} // namespace

TEST (SpectralEngine, PhasesTakenOnDemandEqualPhasesOfBothChannelsEveryFrame)
{
    SpectralEngine onDemand, everyFrame;
    onDemand.prepare (48000.0);
    everyFrame.prepare (48000.0);
    everyFrame.setPhasesOfBothChannels (true);
    const int n = onDemand.getFftSize();
    const auto in = alternatingStereo (16 * n, n);

    for (auto* e : { &onDemand, &everyFrame })
        e->setSpeed (0.6f);
    int switches = 0;
    const auto x = runCountingSwitches (onDemand, in, switches);
    const auto y = run (everyFrame, in);

    EXPECT_GT (switches, 6);
    EXPECT_EQ (x.left, y.left);
    EXPECT_EQ (x.right, y.right);
}

TEST (SpectralEngine, FastFrameAgreesWithPlainFrame)
{
    SpectralEngine fast, plain;
    fast.prepare (48000.0);
    plain.prepare (48000.0);
    plain.setReferenceTransform (true);
    plain.setPhasesOfBothChannels (true);
    const int n = fast.getFftSize();
    const auto in = alternatingStereo (16 * n, n);

    for (auto* e : { &fast, &plain })
        e->setSpeed (0.6f);
    int switches = 0;
    const auto x = runCountingSwitches (fast, in, switches);
    const auto y = run (plain, in);
    EXPECT_GT (switches, 6);

    double maxDiff = 0.0;
    for (size_t i = 0; i < x.left.size(); ++i)
    {
        maxDiff = std::max (maxDiff, std::abs (static_cast<double> (x.left[i] - y.left[i])));
        maxDiff = std::max (maxDiff, std::abs (static_cast<double> (x.right[i] - y.right[i])));
    }
    EXPECT_LT (maxDiff, 1e-4);
}

TEST (SpectralEngine, ProcessingNeverAllocates)
{
    SpectralEngine engine;
    engine.prepare (48000.0);
    const int n = engine.getFftSize();
    const auto in = noise (20 * n, 0.5f, 99u);

    testsupport::ScopedAllocationWatch watch;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        if (i % 3000 == 0)
            engine.setSpeed (static_cast<float> ((i / 3000) % 4) * 0.33f);
        engine.processSample (in.left[i], in.right[i]);
    }
    engine.reset();
    for (size_t i = 0; i < in.left.size() / 4; ++i)
        engine.processSample (in.left[i], in.right[i]);

    EXPECT_EQ (watch.allocations(), 0u);
    EXPECT_EQ (watch.locks(), 0u);
    EXPECT_GT (engine.getFramesDone(), 10u);
}
