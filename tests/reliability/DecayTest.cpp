// The decay to silence, in every mode while the effect is at work: a tone fades out over six
// seconds (its last half second in denormal floats), then the input is digital silence. Once
// the histories, the overlap-add and the DC blockers have run out, the output must be exact
// zeros, and no output sample is ever a denormal. bench/processor/DecayBench.cpp times the
// same run phase by phase.
#include "AudioThreadScope.h"
#include "ProcessorHarness.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>

using namespace tarnwick;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::int64_t second = 48000;

// Phases: loud 0..2 s, decaying 2..8 s (down 140 dB a second), silent input from 8 s on. The
// Classic head, dragging at 0.55 from 0.5 s, reads the end of the fade at about 14 s; its
// DC blocker needs about 1.6 s more to fall below the flush level. Silence is due at 18 s.
constexpr std::int64_t decayStart = 2 * second;
constexpr std::int64_t silenceStart = 8 * second;
constexpr std::int64_t zerosDue = 18 * second;
constexpr std::int64_t runEnd = 22 * second;

float fadingTone (std::int64_t i, int channel)
{
    if (i >= silenceStart)
        return 0.0f;

    const double t = static_cast<double> (i) / sampleRate;
    const double level = i < decayStart ? 0.5 : 0.5 * std::pow (10.0, -7.0 * (t - 2.0));
    const double tone = std::sin (2.0 * pi * 440.0 * t + channel) + 0.5 * std::sin (2.0 * pi * 1000.0 * t);
    return static_cast<float> (level * tone / 1.5);
}

struct DecayCase
{
    int mode;
    bool neutral; // Mix 100 %, 0 dB; else Mix 80 %, -3 dB
};

std::ostream& operator<< (std::ostream& os, const DecayCase& c)
{
    return os << "mode " << c.mode << (c.neutral ? ", neutral output" : ", mixed output");
}

class DecayToSilence : public testing::TestWithParam<DecayCase>
{
};
} // namespace

TEST_P (DecayToSilence, EndsInExactZerosWithoutDenormals)
{
    const auto c = GetParam();
    testhost::Harness host (sampleRate);
    host.set ("mode", static_cast<float> (c.mode));
    host.set ("mix", c.neutral ? 100.0f : 80.0f);
    host.set ("output", c.neutral ? 0.0f : -3.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t lastNonZero = -1, denormals = 0, fadeDenormals = 0;

    for (std::int64_t start = 0; start < runEnd; start += blockSize)
    {
        // The Loop mode re-captures every 2 s, so its slice follows the fade into silence.
        const bool rearm = c.mode == 2 && start % (2 * second) < blockSize;
        host.set ("speed", start < second / 2 || rearm ? 100.0f : 55.0f);

        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = fadingTone (start + i, ch);
                fadeDenormals += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                buffer.setSample (ch, i, x);
            }

        testsupport::onAudioThread ([&] { host.processor->processBlock (buffer, midi); });

        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float y = buffer.getSample (ch, i);
                denormals += std::fpclassify (y) == FP_SUBNORMAL ? 1 : 0;
                if (y != 0.0f)
                    lastNonZero = start + i;
            }
    }

    ASSERT_GT (fadeDenormals, 0); // the fade does pass through denormals
    EXPECT_EQ (denormals, 0);
    EXPECT_GT (lastNonZero, decayStart + 4 * second); // the output follows the fade far down
    EXPECT_LT (lastNonZero, zerosDue);
}

INSTANTIATE_TEST_SUITE_P (EveryMode, DecayToSilence,
                          testing::Values (DecayCase { 0, true }, DecayCase { 0, false }, DecayCase { 1, true },
                                           DecayCase { 1, false }, DecayCase { 2, true }, DecayCase { 2, false }));
