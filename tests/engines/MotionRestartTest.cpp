// The mode engines' motion restart (what a host's transport start or stop does): the motion
// state starts afresh while the input history stays. Classic and Loop are left exactly as an
// engine that had been idle at full speed all along on the same input, whatever was under way;
// the spectral engine keeps its rings, frame schedule and phase history, clears its phase
// offsets and returns to the dry path, so at full speed its output runs on without a break.
#include "AudioThreadScope.h"
#include "engines/spectral/SpectralEngine.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "time/TimeEngineSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int latency = 1024;

/** One engine fed a fixed noise, sample by sample, with a speed given per sample. */
template <typename Engine>
struct Feed
{
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    timetest::Noise noise;
    std::int64_t position = 0;
    std::vector<StereoSample> out;

    void samples (int count, float speed)
    {
        engine->setSpeed (speed);
        for (int i = 0; i < count; ++i, ++position)
        {
            const float left = noise.next();
            const float right = noise.next();
            out.push_back (testsupport::onAudioThread ([&] { return engine->processSample (left, right); }));
        }
    }

    /** Runs at `speed` until `reached` holds (at most `limit` samples); false if it never did. */
    bool until (float speed, bool (Engine::*reached)() const noexcept, int limit)
    {
        for (int i = 0; i < limit; ++i)
        {
            if ((*engine.*reached)())
                return true;
            samples (1, speed);
        }
        return (*engine.*reached)();
    }
};

bool sameBits (StereoSample a, StereoSample b)
{
    return std::memcmp (&a.left, &b.left, sizeof (float)) == 0 && std::memcmp (&a.right, &b.right, sizeof (float)) == 0;
}

/** From `from` on, both runs put out the same bits. */
template <typename Engine>
void expectSameFrom (const Feed<Engine>& a, const Feed<Engine>& b, std::size_t from, const char* what)
{
    ASSERT_EQ (a.out.size(), b.out.size()) << what;
    for (std::size_t i = from; i < a.out.size(); ++i)
        ASSERT_TRUE (sameBits (a.out[i], b.out[i])) << what << ", sample " << i << ": " << a.out[i].left << " vs " << b.out[i].left;
}

/** What follows a restart in every case: a drop, a stop, a slow crawl and the way back. */
template <typename Engine>
void afterTheRestart (Feed<Engine>& r)
{
    r.samples (3000, 0.4f);
    r.samples (700, 0.0f);
    r.samples (2000, 0.05f);
    r.samples (5000, 1.0f);
    r.samples (1500, 0.7f);
}

template <typename Engine>
struct MotionCase
{
    const char* what;
    std::function<void (Engine&)> prepare;
    std::function<void (Feed<Engine>&)> lead; // brings the engine to the state the restart cuts
};

/** Engine A goes through `lead` and restarts its motion; engine B saw the same input at full
    speed all along. Then both get the same speeds: their outputs must agree to the bit. */
template <typename Engine>
void expectAsIfIdleAllAlong (const MotionCase<Engine>& c)
{
    Feed<Engine> a, b;
    c.prepare (*a.engine);
    c.prepare (*b.engine);
    c.lead (a);
    b.samples (static_cast<int> (a.out.size()), 1.0f);

    testsupport::onAudioThread ([&] { a.engine->restartMotion(); });
    const auto restartedAt = a.out.size();
    afterTheRestart (a);
    afterTheRestart (b);
    expectSameFrom (a, b, restartedAt, c.what);
}
} // namespace

TEST (MotionRestart, ClassicIsLeftAsIfItHadBeenIdleAllAlong)
{
    const auto normal = [] (ClassicEngine& e) { e.prepare (48000.0, 30.0, latency); };
    const auto shortRing = [] (ClassicEngine& e) { e.prepare (48000.0, 0.05, latency); }; // re-anchors soon
    const MotionCase<ClassicEngine> cases[] = {
        { "idle", normal, [] (Feed<ClassicEngine>& r) { r.samples (7777, 1.0f); } },
        { "dragging", normal, [] (Feed<ClassicEngine>& r) {
             r.samples (6000, 1.0f);
             r.samples (5000, 0.5f);
         } },
        { "returning", normal, [] (Feed<ClassicEngine>& r) {
             r.samples (6000, 1.0f);
             r.samples (5000, 0.3f);
             ASSERT_TRUE (r.until (1.0f, &ClassicEngine::isReturning, 1000));
             r.samples (300, 1.0f);
         } },
        { "re-anchoring", shortRing, [] (Feed<ClassicEngine>& r) {
             r.samples (3000, 1.0f);
             ASSERT_TRUE (r.until (0.2f, &ClassicEngine::isReanchoring, 20000));
             r.samples (400, 0.2f);
         } },
    };

    for (const auto& c : cases)
        expectAsIfIdleAllAlong (c);
}

TEST (MotionRestart, ClassicKeepsTheDrySignalRunning)
{
    Feed<ClassicEngine> r;
    r.engine->prepare (44100.0, 30.0, latency);
    r.samples (5000, 0.5f);
    const float before = r.engine->delayedInput (0);
    testsupport::onAudioThread ([&] { r.engine->restartMotion(); });

    EXPECT_FALSE (r.engine->isDragging());
    EXPECT_EQ (r.engine->currentRate(), 1.0);
    EXPECT_EQ (r.engine->delayedInput (0), before); // the aligned dry pair is not dropped
    r.samples (1, 1.0f);
    EXPECT_NE (r.engine->delayedInput (0), 0.0f); // reaches a full latency back at once
}

TEST (MotionRestart, LoopIsLeftAsIfItHadBeenIdleAllAlongAndItsNextCaptureTakesThePastInput)
{
    const auto prepare = [] (LoopEngine& e) { e.prepare (48000.0, latency); };
    const MotionCase<LoopEngine> cases[] = {
        { "idle", prepare, [] (Feed<LoopEngine>& r) { r.samples (20000, 1.0f); } },
        { "capture pending", prepare, [] (Feed<LoopEngine>& r) {
             r.samples (20000, 1.0f);
             r.engine->setSpeed (0.5f);
         } },
        { "looping", prepare, [] (Feed<LoopEngine>& r) {
             r.samples (20000, 1.0f);
             r.samples (9000, 0.5f);
         } },
        { "fading out", prepare, [] (Feed<LoopEngine>& r) {
             r.samples (20000, 1.0f);
             r.samples (9000, 0.5f);
             r.samples (400, 1.0f);
         } },
    };

    for (const auto& c : cases)
        expectAsIfIdleAllAlong (c);

    // The capture right after the restart takes the 12 000 samples before the live one.
    Feed<LoopEngine> r;
    r.engine->prepare (48000.0, latency);
    r.samples (20000, 1.0f);
    r.samples (3000, 0.5f);
    testsupport::onAudioThread ([&] { r.engine->restartMotion(); });
    r.samples (1, 0.5f);
    ASSERT_TRUE (r.engine->isPlaying());
    EXPECT_EQ (r.engine->getCaptureStart(), 23000 - latency - 12000);
}

TEST (MotionRestart, SpectralEngineFromRestRunsOnExactlyAsWithoutTheRestart)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        Feed<SpectralEngine> a, b;
        a.engine->prepare (rate);
        b.engine->prepare (rate);
        a.samples (12345, 1.0f); // in the middle of a hop
        b.samples (12345, 1.0f);

        testsupport::onAudioThread ([&] { a.engine->restartMotion(); });
        const auto restartedAt = a.out.size();
        afterTheRestart (a);
        afterTheRestart (b);
        expectSameFrom (a, b, restartedAt, rate == 44100.0 ? "44.1 kHz" : "96 kHz");
    }
}

TEST (MotionRestart, SpectralEngineInMotionReturnsToTheDryPathOnItsFrameSchedule)
{
    constexpr int lead = 9000 + 77; // mid-hop
    Feed<SpectralEngine> r, twin;
    r.engine->prepare (48000.0);
    twin.engine->prepare (48000.0);
    r.samples (4000, 1.0f);
    r.samples (lead - 4000, 0.35f);
    twin.samples (lead, 1.0f);
    ASSERT_NE (r.engine->getPhaseOffsets()[20], 0.0); // a pitch shift under way

    testsupport::onAudioThread ([&] { r.engine->restartMotion(); });
    EXPECT_EQ (r.engine->getWetRamp().value, 0.0f);
    EXPECT_EQ (r.engine->getWetRamp().countdown, 0);
    EXPECT_EQ (r.engine->getSpeedRamp().value, 1.0f);
    EXPECT_EQ (r.engine->getMotionGain().value, 1.0f);
    EXPECT_EQ (r.engine->getSpeedSetting(), 1.0f);
    for (int k = 0; k < r.engine->getNumBins(); ++k)
        ASSERT_EQ (r.engine->getPhaseOffsets()[k], 0.0) << k;

    // At full speed the output is the input of one frame earlier from the next sample on, and
    // frames keep their schedule (the twin never left full speed).
    const auto restartedAt = r.out.size();
    for (int i = 0; i < 3000; ++i)
    {
        r.samples (1, 1.0f);
        twin.samples (1, 1.0f);
        ASSERT_EQ (r.engine->getFramesDone(), twin.engine->getFramesDone()) << i;
    }
    expectSameFrom (r, twin, restartedAt, "dry path");
}
