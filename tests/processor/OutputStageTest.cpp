// The output stage on its own, with plain values: what a musician hears at the ends of Mix,
// Output and Bypass, how the 5 ms ramps move, and the declick after an engine restart.
#include "AudioThreadScope.h"
#include "processor/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr double rate48k = 48000.0;

// Stricter than ==, which would let -0.0f pass for 0.0f.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Reproducible wet and dry signals that differ from each other everywhere. */
StereoSample wetAt (int i) { return { 0.6f * std::sin (0.05f * static_cast<float> (i)), -0.4f * std::cos (0.021f * static_cast<float> (i)) }; }
StereoSample dryAt (int i) { return { 0.5f * std::cos (0.013f * static_cast<float> (i)), 0.3f * std::sin (0.007f * static_cast<float> (i) + 1.0f) }; }

/** `count` samples of the stage on the test signals (or on constant wet and dry pairs). */
std::vector<StereoSample> run (OutputStage& stage, int count, int from = 0)
{
    std::vector<StereoSample> out;
    out.reserve (static_cast<std::size_t> (count)); // the vector must not grow on the audio thread
    testsupport::AudioThreadScope audioThread;
    // Starting at `from` lets a later call carry the signals on where an earlier one stopped, as
    // the declick test does with 0 to 299 and then 300 onwards.
    for (int i = from; i < from + count; ++i)
        out.push_back (stage.process (wetAt (i), dryAt (i)));
    return out;
}

// Both channels get the same values, so the left output alone tells how far a ramp has moved.
std::vector<float> runConstant (OutputStage& stage, int count, float wet, float dry)
{
    std::vector<float> out;
    out.reserve (static_cast<std::size_t> (count));
    testsupport::AudioThreadScope audioThread;
    for (int i = 0; i < count; ++i)
        out.push_back (stage.process ({ wet, wet }, { dry, dry }).left);
    return out;
}

// The fraction is cut off, not rounded: 220 samples at 44.1 kHz (from 220.5), 240 at 48 kHz, 480
// at 96 kHz. The lower bound of 1 keeps a very low rate from giving an empty ramp.
int rampLengthAt (double sampleRate) { return std::max (1, static_cast<int> (0.005 * sampleRate)); }
} // namespace

TEST (OutputStage, OutputGainIsExactlyOneAt0dBAndSilenceAtMinus100)
{
    EXPECT_EQ (OutputStage::outputGain (0.0f), 1.0f);
    // The formula alone would give 0.00001 at -100 dB; the bottom of the range has to be true
    // silence instead.
    EXPECT_EQ (OutputStage::outputGain (-100.0f), 0.0f);
    EXPECT_EQ (OutputStage::outputGain (-std::numeric_limits<float>::infinity()), 0.0f);
    for (const float db : { -24.0f, -6.0f, -0.5f, 3.5f, 12.0f })
    {
        const double exact = std::pow (10.0, static_cast<double> (db) / 20.0);
        // The tolerance is relative, so quiet gains are held as tightly as loud ones: about 1.3e-7
        // at -24 dB (gain 0.063) and 8e-6 at +12 dB (gain 3.98).
        EXPECT_NEAR (static_cast<double> (OutputStage::outputGain (db)), exact, 2e-6 * exact) << db;
    }
}

TEST (OutputStage, NonFiniteSettingsCountAsTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every ordered comparison, so a plain clamp cannot be relied on to catch it. The
    // fallbacks are fully wet and not bypassed.
    EXPECT_EQ (OutputStage::mixFraction (nan), 1.0f);
    EXPECT_EQ (OutputStage::bypassAmount (nan), 0.0f);
    EXPECT_EQ (OutputStage::mixFraction (100.0f), 1.0f);
    // Finite values outside 0 to 100 % are limited to the nearer end.
    EXPECT_EQ (OutputStage::mixFraction (250.0f), 1.0f);
    EXPECT_EQ (OutputStage::mixFraction (-3.0f), 0.0f);
}

TEST (OutputStage, EndsOfMixOutputAndBypassGiveTheirSignalExactly)
{
    struct Case
    {
        const char* what;
        float mix, db, bypass;
        bool expectWet;    // else the dry signal
        bool scaledByGain; // times the Output gain
    };
    const Case cases[] = {
        { "Mix 100 %, 0 dB: the wet signal untouched", 100.0f, 0.0f, 0.0f, true, false },
        { "Mix 100 %, -6 dB: the wet signal times the gain", 100.0f, -6.0f, 0.0f, true, true },
        { "Mix 0: the dry signal", 0.0f, 0.0f, 0.0f, false, false },
        { "Mix 0, +3.5 dB: the dry signal times the gain", 0.0f, 3.5f, 0.0f, false, true },
        { "Mix 0, -24 dB: the dry signal times the gain", 0.0f, -24.0f, 0.0f, false, true },
        { "Bypass: the dry signal without the gain", 100.0f, -6.0f, 1.0f, false, false },
        { "Bypass at Mix 40 %, +12 dB: still the dry signal", 40.0f, 12.0f, 1.0f, false, false },
    };

    for (const auto& c : cases)
    {
        OutputStage stage;
        // prepare() puts the stage at rest on these settings, with no ramp from earlier values,
        // which is why even sample 0 must match.
        stage.prepare (rate48k, c.mix, c.db, c.bypass);
        // Neutral needs all three settings at their resting values together, so only the first
        // case qualifies.
        ASSERT_EQ (stage.isNeutral(), c.mix == 100.0f && c.db == 0.0f && c.bypass == 0.0f) << c.what;
        // Taking the factor from outputGain() itself, not from std::pow, makes a comparison to the
        // bit possible.
        const float gain = c.scaledByGain ? OutputStage::outputGain (c.db) : 1.0f;
        const auto out = run (stage, 2000);

        for (int i = 0; i < 2000; ++i)
        {
            const auto source = c.expectWet ? wetAt (i) : dryAt (i);
            const float left = c.scaledByGain ? source.left * gain : source.left;
            const float right = c.scaledByGain ? source.right * gain : source.right;
            ASSERT_TRUE (sameBits (out[static_cast<std::size_t> (i)].left, left) && sameBits (out[static_cast<std::size_t> (i)].right, right))
                << c.what << ", sample " << i;
        }
    }
}

TEST (OutputStage, RampsAreMonotoneAndReachTheirTargetExactlyIn5ms)
{
    struct Case
    {
        const char* what;
        float from[3], to[3]; // mix %, dB, bypass
        float wet, dry;       // constant signals: the output then shows the moving amount
        float end;            // the output once the ramp is over
    };
    // With wet 1 and dry 0 the output equals the wet share, so Mix 25 % ends on 0.25. The Output
    // cases use equal wet and dry, so only the gain shows: 0.25 * 3.98 ends near 0.995.
    const Case cases[] = {
        { "Mix 0 -> 100 %", { 0.0f, 0.0f, 0.0f }, { 100.0f, 0.0f, 0.0f }, 1.0f, 0.0f, 1.0f },
        { "Mix 100 -> 25 %", { 100.0f, 0.0f, 0.0f }, { 25.0f, 0.0f, 0.0f }, 1.0f, 0.0f, 0.25f },
        { "Output 0 -> -100 dB", { 100.0f, 0.0f, 0.0f }, { 100.0f, -100.0f, 0.0f }, 1.0f, 1.0f, 0.0f },
        { "Output -24 -> +12 dB", { 100.0f, -24.0f, 0.0f }, { 100.0f, 12.0f, 0.0f }, 0.25f, 0.25f, 0.25f * OutputStage::outputGain (12.0f) },
        { "Bypass on", { 100.0f, 0.0f, 0.0f }, { 100.0f, 0.0f, 1.0f }, 1.0f, 0.0f, 0.0f },
        { "Bypass off", { 100.0f, 0.0f, 1.0f }, { 100.0f, 0.0f, 0.0f }, 1.0f, 0.0f, 1.0f },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            OutputStage stage;
            stage.prepare (rate, c.from[0], c.from[1], c.from[2]);
            // One sample at rest on the old settings gives the starting level, from which the
            // expected direction is worked out below.
            const float start = runConstant (stage, 1, c.wet, c.dry).front();
            stage.setTargets (c.to[0], c.to[1], c.to[2]);
            const int length = rampLengthAt (rate);
            // The extra 100 samples show that the value stays on the target after the ramp.
            const auto out = runConstant (stage, length + 100, c.wet, c.dry);
            const bool rising = c.end > start;

            // At 48 kHz this covers samples 0 to 238, none of which may equal the end value.
            // Sample 239, the 240th, is the first that must.
            for (int i = 0; i < length - 1; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                // Equal neighbours are allowed; only a step in the wrong direction fails.
                ASSERT_TRUE (rising ? out[k] <= out[k + 1] : out[k] >= out[k + 1]) << "sample " << i;
                ASSERT_NE (out[k], c.end) << "sample " << i << ": done before 5 ms";
            }
            for (auto i = static_cast<std::size_t> (length - 1); i < out.size(); ++i)
                ASSERT_TRUE (sameBits (out[i], c.end)) << "sample " << i << ": " << out[i] << " instead of " << c.end;
        }
}

TEST (OutputStage, ADeclickStartsOnTheHeldPairAndHandsOverToTheSignalIn5ms)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float mix : { 100.0f, 60.0f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Mix " << mix);
            OutputStage stage;
            stage.prepare (rate, mix, -3.0f, 0.0f);
            const auto before = run (stage, 300);
            const auto held = before.back();

            // The same stage without the restart shows what the new signal sounds like.
            OutputStage undisturbed = stage;
            // Called after the copy was made, so that only this stage fades. Both then process
            // samples 300 onwards with the same settings, and any difference between them is the
            // declick.
            stage.holdLastOutputForDeclick();
            EXPECT_EQ (stage.getDeclickAmount(), 1.0f);
            EXPECT_FALSE (stage.isNeutral());
            const int length = rampLengthAt (rate);
            // The 200 samples beyond the ramp leave room to see the stage rejoin the plain signal
            // for good.
            const auto out = run (stage, length + 200, 300);
            const auto plain = run (undisturbed, length + 200, 300);

            // The first sample still carries the held pair at full weight; the amount may only
            // start to fall after it, or the output would jump at the restart.
            EXPECT_TRUE (sameBits (out[0].left, held.left) && sameBits (out[0].right, held.right));
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                // A blend of two values cannot leave the span between them, so anything outside it
                // would be an overshoot. The 1e-6 leaves room for rounding.
                const float lo = std::min (held.left, plain[i].left), hi = std::max (held.left, plain[i].left);
                ASSERT_GE (out[i].left, lo - 1e-6f) << i;
                ASSERT_LE (out[i].left, hi + 1e-6f) << i;
                // Sample 0 is used up by the held pair, so the hand-over is one sample later than
                // for a setting ramp: at 48 kHz the match is required from index 241.
                if (i >= static_cast<std::size_t> (length + 1))
                {
                    ASSERT_TRUE (sameBits (out[i].left, plain[i].left) && sameBits (out[i].right, plain[i].right)) << i;
                }
            }
            EXPECT_EQ (stage.getDeclickAmount(), 0.0f);
        }
}

TEST (OutputStage, ADeclickFromANonFinitePairFadesFromSilence)
{
    OutputStage stage;
    stage.prepare (rate48k, 100.0f, 0.0f, 0.0f);
    // Leaves a non-finite pair as the last input before the hold, with one kind of bad value in
    // each channel.
    stage.process ({ std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() }, { 0.0f, 0.0f });
    stage.holdLastOutputForDeclick();
    const auto first = stage.process ({ 0.5f, -0.5f }, { 0.0f, 0.0f });
    // The held pair counts as 0 here, so the output starts from silence and not from the new 0.5.
    EXPECT_EQ (first.left, 0.0f);
    EXPECT_EQ (first.right, 0.0f);
    // 400 samples run well past the 240 of the fade. Even at its end a held infinity would do
    // harm, since infinity times 0 is NaN.
    for (int i = 0; i < 400; ++i)
    {
        const auto out = stage.process ({ 0.5f, -0.5f }, { 0.0f, 0.0f });
        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << i;
    }
}

TEST (OutputStage, TheWetSignalIsHeardUnlessMixIs0OrMutedOrBypassed)
{
    struct Case
    {
        float mix, db, bypass;
        bool heard;
    };
    // The second case has 1 % wet, a low gain and a half-way bypass, and still counts as heard:
    // the wet signal must be gone entirely. Each of the last three cases removes it by one setting
    // alone.
    const Case cases[] = {
        { 100.0f, 0.0f, 0.0f, true },
        { 1.0f, -24.0f, 0.5f, true },
        { 0.0f, 0.0f, 0.0f, false },
        { 100.0f, -100.0f, 0.0f, false },
        { 100.0f, 0.0f, 1.0f, false },
    };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare (rate48k, c.mix, c.db, c.bypass);
        EXPECT_EQ (stage.isWetHeard(), c.heard) << c.mix << " " << c.db << " " << c.bypass;
    }
}
