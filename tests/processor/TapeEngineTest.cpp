#include "AudioThreadScope.h"
#include "processor/TapeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr double rate = 48000.0;

float testSignal (int i, int channel)
{
    return 0.5f * std::sin (0.013f * static_cast<float> (i) * (channel == 0 ? 1.0f : 1.3f))
           + 0.2f * std::sin (0.0021f * static_cast<float> (i));
}

struct TapeEngineTest : ::testing::Test
{
    // The engines hold large histories: keep them on the heap.
    std::unique_ptr<TapeEngine> engine = std::make_unique<TapeEngine>();
    std::unique_ptr<TapeEngine> reference = std::make_unique<TapeEngine>();
    int sampleIndex = 0;

    void SetUp() override
    {
        engine->prepare (rate);
        reference->prepare (rate);
    }

    StereoSample step (TapeEngine& e, int i)
    {
        return testsupport::onAudioThread ([&] { return e.processSample (testSignal (i, 0), testSignal (i, 1)); });
    }

    void run (int count)
    {
        for (int i = 0; i < count; ++i)
            step (*engine, sampleIndex++);
    }
};
} // namespace

TEST_F (TapeEngineTest, PreparesOnFullClassicWithTheSpectralFrameAsLatency)
{
    EXPECT_EQ (engine->getLatency(), 1024);
    EXPECT_EQ (engine->classic.getLatency(), 1024);
    EXPECT_EQ (engine->loop.getLatency(), 1024);
    EXPECT_EQ (engine->classicWeight.value, 1.0f);
    EXPECT_EQ (engine->modernWeight.value, 0.0f);
    EXPECT_EQ (engine->loopWeight.value, 0.0f);
    EXPECT_EQ (engine->classicWeight.length, 960);

    auto at96k = std::make_unique<TapeEngine>();
    at96k->prepare (96000.0);
    EXPECT_EQ (at96k->getLatency(), 2048);
    EXPECT_EQ (at96k->classic.getLatency(), 2048);
    EXPECT_EQ (at96k->loopWeight.length, 1920);
}

TEST_F (TapeEngineTest, UnpreparedFrameIsSilentAndAtRestPassesTheSelectedEngineUntouched)
{
    // Mode Classic at rest while dragging: exactly the Classic output, though the others differ.
    engine->setSpeed (0.5f);
    reference->setSpeed (0.5f);

    for (int i = 0; i < 20000; ++i)
    {
        const auto out = step (*engine, i);
        const auto c = testsupport::onAudioThread ([&] { return reference->classic.processSample (testSignal (i, 0), testSignal (i, 1)); });
        testsupport::onAudioThread ([&] { return reference->modern.processSample (testSignal (i, 0), testSignal (i, 1)); });
        testsupport::onAudioThread ([&] { return reference->loop.processSample (testSignal (i, 0), testSignal (i, 1)); });
        ASSERT_EQ (out.left, c.left) << i;
        ASSERT_EQ (out.right, c.right) << i;
    }
}

TEST_F (TapeEngineTest, ModeChangeEndsExactlyOnTheNewEngineAfterTheFade)
{
    engine->setSpeed (0.5f);
    reference->setSpeed (0.5f);

    const int warmUp = 4000; // past the latency, so the engines differ
    const int fade = 960;
    int blended = 0;

    for (int i = 0; i < warmUp + fade + 2000; ++i)
    {
        if (i == warmUp)
            engine->setMode (tarnwick::Mode::modern);

        const auto out = step (*engine, i);
        const auto c = testsupport::onAudioThread ([&] { return reference->classic.processSample (testSignal (i, 0), testSignal (i, 1)); });
        const auto m = testsupport::onAudioThread ([&] { return reference->modern.processSample (testSignal (i, 0), testSignal (i, 1)); });
        testsupport::onAudioThread ([&] { return reference->loop.processSample (testSignal (i, 0), testSignal (i, 1)); });

        if (i >= warmUp + fade - 1)
        {
            ASSERT_EQ (out.left, m.left) << i;
            ASSERT_EQ (out.right, m.right) << i;
        }
        else if (i >= warmUp && c.left != m.left)
        {
            // While fading the output lies between the two engines.
            EXPECT_LE (out.left, std::max (c.left, m.left) + 1e-6f) << i;
            EXPECT_GE (out.left, std::min (c.left, m.left) - 1e-6f) << i;
            ++blended;
        }
        else if (i < warmUp)
        {
            ASSERT_EQ (out.left, c.left) << i;
        }
    }

    EXPECT_GT (blended, 900);
}

TEST_F (TapeEngineTest, InterruptedFadeIsNormalisedAndEndsExactlyOnLoop)
{
    // Constant input, so every engine settles on the same level and normalisation is visible.
    auto constantRun = [] (TapeEngine& e, int n, std::vector<StereoSample>* out) {
        for (int i = 0; i < n; ++i)
        {
            const auto s = testsupport::onAudioThread ([&] { return e.processSample (0.5f, -0.5f); });
            if (out != nullptr)
                out->push_back (s);
        }
    };

    constantRun (*engine, 48000, nullptr);
    engine->setMode (tarnwick::Mode::modern);
    constantRun (*engine, 480, nullptr); // 10 ms into the first fade
    engine->setMode (tarnwick::Mode::loop);

    const float sumDuring = engine->classicWeight.value + engine->modernWeight.value + engine->loopWeight.value;
    std::vector<StereoSample> out;
    constantRun (*engine, 960, &out);

    EXPECT_NE (sumDuring, 1.0f);
    for (const auto& s : out)
    {
        EXPECT_NEAR (s.left, 0.5f, 1e-5f);
        EXPECT_NEAR (s.right, -0.5f, 1e-5f);
    }
    EXPECT_EQ (engine->loopWeight.value, 1.0f);
    EXPECT_EQ (engine->classicWeight.value, 0.0f);
    EXPECT_EQ (engine->modernWeight.value, 0.0f);
}

TEST_F (TapeEngineTest, ABlendStaysBetweenTheEnginesAndAnAgreedPairPassesExactly)
{
    // The three engines of `reference` run on their own beside the frame. Through fades, an
    // interrupted one among them, the frame's output never leaves the range the three engines
    // span (the weights are normalised, so nothing is louder than its sources), a pair on which
    // all three agree passes to the bit, and at rest the selected engine passes to the bit.
    engine->setSpeed (0.4f);
    reference->setSpeed (0.4f);
    int blended = 0, agreed = 0;

    struct Change
    {
        int at, mode;
    };
    const Change changes[] = { { 4000, 1 }, { 4480, 2 }, { 5000, 0 }, { 7000, 1 } };
    int selected = 0, settledFrom = 0;

    for (int i = 0; i < 9000; ++i)
    {
        for (const auto change : changes)
            if (i == change.at)
            {
                engine->setMode (tarnwick::modeFromIndex (change.mode));
                selected = change.mode;
                settledFrom = i + 960 - 1; // the 960th sample of a 20 ms fade is the new engine's
            }

        const auto out = step (*engine, i);
        const float inL = testSignal (i, 0), inR = testSignal (i, 1);
        const StereoSample pairs[3] = { testsupport::onAudioThread ([&] { return reference->classic.processSample (inL, inR); }),
                                        testsupport::onAudioThread ([&] { return reference->modern.processSample (inL, inR); }),
                                        testsupport::onAudioThread ([&] { return reference->loop.processSample (inL, inR); }) };
        const auto& c = pairs[0];
        const auto& m = pairs[1];
        const auto& l = pairs[2];

        if (c.left == m.left && m.left == l.left && c.right == m.right && m.right == l.right)
        {
            ASSERT_EQ (out.left, c.left) << i;
            ASSERT_EQ (out.right, c.right) << i;
            ++agreed;
            continue;
        }

        if (i >= settledFrom)
        {
            ASSERT_EQ (out.left, pairs[selected].left) << i;
            ASSERT_EQ (out.right, pairs[selected].right) << i;
            continue;
        }

        ASSERT_LE (out.left, std::max ({ c.left, m.left, l.left }) + 1e-6f) << i;
        ASSERT_GE (out.left, std::min ({ c.left, m.left, l.left }) - 1e-6f) << i;
        ASSERT_LE (out.right, std::max ({ c.right, m.right, l.right }) + 1e-6f) << i;
        ASSERT_GE (out.right, std::min ({ c.right, m.right, l.right }) - 1e-6f) << i;
        ++blended;
    }

    EXPECT_GT (blended, 2500); // the fades, including an interrupted one, were really blended
    EXPECT_GT (agreed, 500);   // before the latency has passed all three put out silence
}

TEST_F (TapeEngineTest, AtFullSpeedEveryModeIsTheDelayedInputAndModeChangesAreInaudible)
{
    std::vector<float> inputLeft;
    const int latency = engine->getLatency();

    for (int i = 0; i < 30000; ++i)
    {
        if (i % 3000 == 0)
            engine->setMode (tarnwick::modeFromIndex ((i / 3000) % 3));

        const float l = testSignal (i, 0);
        inputLeft.push_back (l);
        const auto out = testsupport::onAudioThread ([&] { return engine->processSample (l, testSignal (i, 1)); });
        const float expectedLeft = i >= latency ? inputLeft[static_cast<size_t> (i - latency)] : 0.0f;
        const float expectedRight = i >= latency ? testSignal (i - latency, 1) : 0.0f;
        ASSERT_EQ (out.left, expectedLeft) << i;
        ASSERT_EQ (out.right, expectedRight) << i;
    }
}

TEST_F (TapeEngineTest, SameModeEveryBlockNeverRestartsTheFade)
{
    engine->setMode (tarnwick::Mode::loop);
    for (int block = 0; block < 8; ++block)
    {
        engine->setMode (tarnwick::Mode::loop);
        run (64);
    }
    EXPECT_EQ (engine->loopWeight.countdown, 960 - 8 * 64);
}

TEST_F (TapeEngineTest, ProcessingAllocatesNothing)
{
    // Every sample runs under the audio-thread guard (step), which fails the test on any
    // allocation, lock, wait or sleep.
    testsupport::AudioThreadScope audioThread;

    for (int block = 0; block < 200; ++block)
    {
        engine->setSpeed (block % 40 < 20 ? 1.0f : 0.3f + 0.01f * static_cast<float> (block % 20));
        engine->setMode (tarnwick::modeFromIndex (block / 30 % 3));
        run (256);
    }

    engine->reset();
    run (256);

    EXPECT_EQ (audioThread.faults(), 0u);
}

// The host's samples on their way into the engines: finite ones bit for bit (signed zeros,
// denormals and the largest floats included), infinities and NaN as +0, at every count
// (whole vectors and the tail).
TEST (TapeEngine, FiniteInputsKeepFiniteSamplesAndSilenceTheRest)
{
    const float largest = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> kinds { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.5f, largest, -largest,
                                     inf, -inf, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), 0.25f };

    for (int count = 0; count <= 37; ++count)
    {
        std::vector<float> in (static_cast<size_t> (count)), out (static_cast<size_t> (count) + 1, 7.0f);
        for (int i = 0; i < count; ++i)
            in[static_cast<size_t> (i)] = kinds[static_cast<size_t> (i * 5) % kinds.size()];

        TapeEngine::finiteInputs (in.data(), out.data(), count);

        for (int i = 0; i < count; ++i)
        {
            const float x = in[static_cast<size_t> (i)];
            const float expected = std::isfinite (x) ? x : 0.0f;
            EXPECT_EQ (std::memcmp (&out[static_cast<size_t> (i)], &expected, sizeof expected), 0) << "count " << count << ", sample " << i << ": " << x;
        }
        EXPECT_EQ (out.back(), 7.0f) << "nothing written past the count";
    }
}
