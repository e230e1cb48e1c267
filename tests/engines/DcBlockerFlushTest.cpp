// Where each mode engine's DC blocker flushes tiny values. All three keep their stored output
// at 0 below 1e-25, so a signal that tiny leaves the blocker as the plain difference of its
// inputs (a steep high-pass) instead of passing at its level. What reaches the output differs:
// Classic and Modern put out this sample's unflushed value, Loop puts out the stored one.
// Cases of a tiny (1e-27) and a small but normal (1e-20) low sine through each engine at half
// speed show both rules.
#include "engines/DspHelpers.h"
#include "AudioThreadScope.h"
#include "engines/spectral/SpectralEngine.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tarnwick;

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 1024;

float lowSine (float amplitude, std::int64_t i)
{
    return amplitude * static_cast<float> (std::sin (2.0 * pi * 200.0 * static_cast<double> (i) / rate));
}

/** Largest |output| of `engine` over the measured stretch, and whether any output there was
    non-zero: speed 1 for `lead` samples, then 0.5; measured after `settle` more samples. */
template <typename Engine>
std::pair<double, bool> runAtHalfSpeed (Engine& engine, float amplitude, int lead, int settle, int measured)
{
    double peak = 0.0;
    bool anyNonZero = false;
    engine.setSpeed (1.0f);
    for (std::int64_t i = 0; i < lead + settle + measured; ++i)
    {
        if (i == lead)
            engine.setSpeed (0.5f);
        const float x = lowSine (amplitude, i);
        const auto out = testsupport::onAudioThread ([&] { return engine.processSample (x, -x); });
        if (i >= lead + settle)
        {
            peak = std::max ({ peak, std::abs (static_cast<double> (out.left)), std::abs (static_cast<double> (out.right)) });
            anyNonZero = anyNonZero || out.left != 0.0f || out.right != 0.0f;
        }
    }
    return { peak, anyNonZero };
}

enum class Mode { classic,
                  loop,
                  modern };

std::pair<double, bool> run (Mode mode, float amplitude)
{
    constexpr int lead = 20000, settle = 4000, measured = 12000;
    switch (mode)
    {
        case Mode::classic:
        {
            auto engine = std::make_unique<ClassicEngine>();
            engine->prepare (rate, 2.0, latency);
            return runAtHalfSpeed (*engine, amplitude, lead, settle, measured);
        }
        case Mode::loop:
        {
            auto engine = std::make_unique<LoopEngine>();
            engine->prepare (rate, latency);
            return runAtHalfSpeed (*engine, amplitude, lead, settle, measured);
        }
        case Mode::modern:
        {
            auto engine = std::make_unique<SpectralEngine>();
            engine->prepare (rate);
            return runAtHalfSpeed (*engine, amplitude, lead, settle, measured);
        }
    }
    return {};
}

struct FlushCase
{
    const char* name;
    Mode mode;
    float amplitude;
    double minPeakRatio; // peak output / amplitude, inclusive bounds
    double maxPeakRatio;
    bool silent; // every measured output exactly 0
};

std::ostream& operator<< (std::ostream& os, const FlushCase& c) { return os << c.name; }

class DcBlockerFlush : public ::testing::TestWithParam<FlushCase>
{};

TEST_P (DcBlockerFlush, TinySignalsLeaveAsDifferencesAndOnlyLoopPutsOutTheStoredZero)
{
    const auto& c = GetParam();
    const auto [peak, anyNonZero] = run (c.mode, c.amplitude);
    const double ratio = peak / static_cast<double> (c.amplitude);

    EXPECT_EQ (anyNonZero, ! c.silent);
    EXPECT_GE (ratio, c.minPeakRatio);
    EXPECT_LE (ratio, c.maxPeakRatio);
}

// At half speed the 200 Hz input plays at 100 Hz: one sample's difference of it is about
// 2 sin (pi 100 / 48000) = 1.3 % of its level.
INSTANTIATE_TEST_SUITE_P (Engines, DcBlockerFlush, ::testing::Values (FlushCase { "classicTiny", Mode::classic, 1e-27f, 0.005, 0.03, false }, FlushCase { "classicSmall", Mode::classic, 1e-20f, 0.8, 1.2, false }, FlushCase { "loopTiny", Mode::loop, 1e-27f, 0.0, 0.0, true }, FlushCase { "loopSmall", Mode::loop, 1e-20f, 0.8, 1.2, false }, FlushCase { "modernTiny", Mode::modern, 1e-27f, 0.005, 0.03, false }, FlushCase { "modernSmall", Mode::modern, 1e-20f, 0.5, 1.5, false }),
                          [] (const ::testing::TestParamInfo<FlushCase>& param) { return std::string (param.param.name); });
} // namespace

TEST (DcBlocker, ReturnsTheUnflushedOutputAndStoresTheFlushedOne)
{
    struct Case
    {
        double x;
        double returned;
        double stored;
    };
    const Case cases[] = {
        { 1e-26, 1e-26, 0.0 },
        { -9.9e-26, -9.9e-26, 0.0 },
        { 1e-25, 1e-25, 1e-25 }, // the flush is strictly below 1e-25
        { -2e-25, -2e-25, -2e-25 },
        { 0.25, 0.25, 0.25 },
    };

    for (const auto& c : cases)
    {
        DcBlocker blocker;
        EXPECT_EQ (testsupport::onAudioThread ([&] { return blocker.process (c.x, 0.999); }), c.returned) << c.x;
        EXPECT_EQ (blocker.lastOutput, c.stored) << c.x;
        EXPECT_EQ (blocker.lastInput, c.x) << c.x;
    }
}
