// The product's Modern engine (FFTW transforms, xsimd math, shortcuts at full speed) against
// its plain scalar reference, through speed sweeps and steps at 44.1, 48 and 96 kHz.
// - Signals whose frame decisions stay away from every threshold (sines, chords, formant-like
//   tones, their peaks in both channels) come out within 1e-4 of the reference, sample by
//   sample.
// - On signals full of near-ties (click trains, noise, drums, a stereo image that changes
//   sides) any two correct transforms flip a peak, region or reference decision somewhere,
//   and a tone sweeping into new bins picks up phase offsets that those bins gathered from
//   rounding noise; the waveforms part for good while the sound stays the same. There the
//   listener's measure holds: a mean log-spectral distance of at most 1 dB per channel and
//   the same level within 0.1 dB.
#include "ListenerMeasure.h"
#include "ReferenceSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace reference::signals;

namespace
{
struct ReferenceCase
{
    const char* signalName;
    Maker make;
    const char* profileName;
    SpeedProfile profile;
    double rate;
};

std::ostream& operator<< (std::ostream& os, const ReferenceCase& c)
{
    return os << c.signalName << " " << c.profileName << " " << c.rate;
}

std::vector<ReferenceCase> casesOf (std::initializer_list<std::pair<const char*, Maker>> signals)
{
    std::vector<ReferenceCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [name, make] : signals)
        {
            cases.push_back ({ name, make, "sweep", sweep, rate });
            cases.push_back ({ name, make, "steps", steps, rate });
        }
    return cases;
}

std::string caseName (const ::testing::TestParamInfo<ReferenceCase>& info)
{
    return std::string (info.param.signalName) + "_" + info.param.profileName + "_" + std::to_string (static_cast<int> (info.param.rate));
}

class DecisionRobustSignals : public ::testing::TestWithParam<ReferenceCase>
{};

class DecisionSensitiveSignals : public ::testing::TestWithParam<ReferenceCase>
{};
} // namespace

TEST_P (DecisionRobustSignals, MatchTheReferenceWithinOneTenThousandth)
{
    const auto& c = GetParam();
    const auto in = c.make (c.rate, static_cast<int> (2.0 * c.rate));
    const auto out = render (in, c.profile, c.rate);

    const double diff = maxDifference (out.product, out.reference);
    std::printf ("[ reference ] %s %s %.0f Hz: max |difference| %.3g (peak level %.3g)\n", c.signalName, c.profileName,
                 c.rate, diff, peakLevel (out.reference));
    EXPECT_GT (peakLevel (out.reference), 0.05);
    EXPECT_EQ (out.productFrames, out.referenceFrames);
    EXPECT_LE (diff, 1e-4);
}

TEST_P (DecisionSensitiveSignals, SoundLikeTheReferenceByTheListenersMeasure)
{
    const auto& c = GetParam();
    const auto in = c.make (c.rate, static_cast<int> (2.0 * c.rate));
    const auto out = render (in, c.profile, c.rate);

    const auto left = reference::listenerDistance (out.product.left, out.reference.left);
    const auto right = reference::listenerDistance (out.product.right, out.reference.right);
    std::printf ("[ reference ] %s %s %.0f Hz: log-spectral distance %.3f / %.3f dB, level %+.4f / %+.4f dB, max |difference| %.3g\n",
                 c.signalName, c.profileName, c.rate, left.logSpectralDb, right.logSpectralDb, left.levelDb, right.levelDb,
                 maxDifference (out.product, out.reference));
    EXPECT_GT (peakLevel (out.reference), 0.05);
    EXPECT_EQ (out.productFrames, out.referenceFrames);
    EXPECT_LE (left.logSpectralDb, 1.0);
    EXPECT_LE (right.logSpectralDb, 1.0);
    EXPECT_LE (std::abs (left.levelDb), 0.1);
    EXPECT_LE (std::abs (right.levelDb), 0.1);
}

INSTANTIATE_TEST_SUITE_P (SignalsSpeedsRates, DecisionRobustSignals,
                          ::testing::ValuesIn (casesOf ({ { "sines", sines }, { "chord", chord }, { "formants", formantTones } })),
                          caseName);

INSTANTIATE_TEST_SUITE_P (SignalsSpeedsRates, DecisionSensitiveSignals,
                          ::testing::ValuesIn (casesOf ({ { "clicks", clicks }, { "noise", noise }, { "drums", drums }, { "alternatingStereo", alternatingStereo }, { "frequencySweeps", frequencySweeps } })),
                          caseName);

// A long held slowdown without transients: the phase offsets accumulate frame after frame, so
// a drift in the per-bin phases would grow here where a short run hides it.
TEST (ReferenceLongRun, HeldSlowdownOfAChordDoesNotDrift)
{
    const double rate = 48000.0;
    const auto in = chord (rate, static_cast<int> (45.0 * rate));
    const auto out = render (
        in, [] (int, int) { return 0.3f; }, rate);
    const double diff = maxDifference (out.product, out.reference);
    std::printf ("[ reference ] chord held at 0.3 for 45 s: max |difference| %.3g\n", diff);
    EXPECT_LE (diff, 1e-4);
}

TEST (ReferenceLongRun, HeldSlowdownOfNoiseSoundsTheSame)
{
    const double rate = 48000.0;
    const auto in = noise (rate, static_cast<int> (10.0 * rate));
    const auto out = render (
        in, [] (int, int) { return 0.3f; }, rate);
    for (const auto* channel : { &out.product.left, &out.product.right })
    {
        const auto& ref = channel == &out.product.left ? out.reference.left : out.reference.right;
        const auto d = reference::listenerDistance (*channel, ref);
        std::printf ("[ reference ] noise held at 0.3 for 10 s: log-spectral distance %.3f dB, level %+.4f dB\n", d.logSpectralDb, d.levelDb);
        EXPECT_LE (d.logSpectralDb, 1.0);
        EXPECT_LE (std::abs (d.levelDb), 0.1);
    }
}
