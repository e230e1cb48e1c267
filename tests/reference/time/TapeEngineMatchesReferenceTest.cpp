// The processor's TapeEngine against the frame built on the reference Classic and Loop
// engines (the spectral engine is the product's own in both, so any difference comes from
// the time engines or the frame), bit for bit: through sweeps, captures and mode changes in
// every mode.
#include "ReferenceClassicEngine.h"
#include "AudioThreadScope.h"
#include "ReferenceLoopEngine.h"
#include "ReferenceTapeEngine.h"
#include "TimeReferenceScenarios.h"
#include "processor/TapeEngine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;

namespace
{
using PlainFrame = reference::ReferenceTapeEngine<reference::ReferenceClassicEngine, SpectralEngine,
                                                  reference::ReferenceLoopEngine>;

class TapeEngineMatchesReference : public ::testing::TestWithParam<double>
{};

TEST_P (TapeEngineMatchesReference, SweepsAndModeChangesGiveTheReferenceBits)
{
    const double sampleRate = GetParam();
    auto fast = std::make_unique<TapeEngine>();
    auto plain = std::make_unique<PlainFrame>();
    fast->prepare (sampleRate);
    plain->prepare (sampleRate);
    ASSERT_EQ (fast->getLatency(), plain->getLatency());

    const auto script = timeref::scripts().front(); // the sweep, with returns and re-arms
    timeref::Source source { timeref::Signal::sines, sampleRate };
    const auto total = timeref::lengthOf (script, sampleRate);
    const int modes[] = { 2, 0, 1, 2, 1, 0 };

    for (std::int64_t i = 0; i < total; ++i)
    {
        if (i % script.blockSize == 0)
        {
            // A mode change every ~0.3 s, some of them interrupting a running fade.
            const auto mode = modes[static_cast<std::size_t> ((i * 10 / static_cast<std::int64_t> (3 * sampleRate)) % 6)];
            fast->setMode (tarnwick::modeFromIndex (mode));
            plain->setMode (mode);
            const float speed = timeref::speedAt (script, i, sampleRate);
            fast->setSpeed (speed);
            plain->setSpeed (speed);
        }

        float l = 0.0f, r = 0.0f;
        source.next (l, r);
        const auto a = testsupport::onAudioThread ([&] { return fast->processSample (l, r); });
        const auto b = plain->processSample (l, r);
        ASSERT_EQ (a.left, b.left) << i;
        ASSERT_EQ (a.right, b.right) << i;
        ASSERT_EQ (fast->classic.delayedInput (0), plain->classic.delayedInput (0)) << i;
    }
}

std::string rateName (const ::testing::TestParamInfo<double>& rate)
{
    return std::to_string (static_cast<int> (rate.param));
}

INSTANTIATE_TEST_SUITE_P (Rates, TapeEngineMatchesReference, ::testing::Values (44100.0, 48000.0, 96000.0), rateName);
} // namespace
