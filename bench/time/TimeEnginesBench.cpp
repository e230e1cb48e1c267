// Cost of the Classic and Loop engines per stereo sample, idle and at work, on a steady
// stereo test signal at 48 kHz. Compare with PeerResamplersBench.cpp (same signal, speed 0.5).
// Each case runs sample by sample (processSample) and in runs of 64 (processBlock, the way the
// engine frame drives the engines).
#include "BenchCounters.h"
#include "TimeBenchSignal.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"

#include <memory>

using namespace tarnwick;

namespace
{
// Shared by both engines, since their processSample calls look the same. Engine state carries over
// from one iteration to the next, while the input block starts again at sample 0.
template <typename Engine>
void runBlocks (benchmark::State& state, Engine& engine)
{
    const auto& signal = timebench::signal();
    // Summing both channels of each result gives the work a visible use, so the compiler cannot
    // drop it.
    float sink = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < timebench::blockSize; ++i)
        {
            const auto out = engine.processSample (signal.left[static_cast<std::size_t> (i)],
                                                   signal.right[static_cast<std::size_t> (i)]);
            sink += out.left + out.right;
        }
        benchmark::DoNotOptimize (sink);
    }

    bench::reportPerStereoSample (state, timebench::blockSize, timebench::sampleRate);
}

// Must divide timebench::blockSize, as the loops below handle no shorter last run: 4096 / 64 gives
// 64 full runs, the last one starting at sample 4032.
constexpr int runLength = 64; // TapeEngine::maxBlockSize

// An overload rather than a template, because this processBlock takes three more arrays than the
// Loop engine's: two dry channels and the rates.
void runRuns (benchmark::State& state, ClassicEngine& engine)
{
    const auto& signal = timebench::signal();
    float outL[runLength], outR[runLength], dryL[runLength], dryR[runLength], rates[runLength];
    float sink = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < timebench::blockSize; i += runLength)
        {
            engine.processBlock (signal.left.data() + i, signal.right.data() + i, outL, outR, dryL, dryR, rates, runLength);
            // Reading one sample from each end of the run uses the output while adding little to
            // the measured time.
            sink += outL[0] + outR[runLength - 1];
        }
        benchmark::DoNotOptimize (sink);
    }

    bench::reportPerStereoSample (state, timebench::blockSize, timebench::sampleRate);
}

// Same loop as for the Classic engine, with only the wet output arrays to pass.
void runRuns (benchmark::State& state, LoopEngine& engine)
{
    const auto& signal = timebench::signal();
    float outL[runLength], outR[runLength];
    float sink = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < timebench::blockSize; i += runLength)
        {
            engine.processBlock (signal.left.data() + i, signal.right.data() + i, outL, outR, runLength);
            sink += outL[0] + outR[runLength - 1];
        }
        benchmark::DoNotOptimize (sink);
    }

    bench::reportPerStereoSample (state, timebench::blockSize, timebench::sampleRate);
}

// Building, preparing and setting the speed happen before the timed loop starts, so they do not
// count towards the result.
void classic (benchmark::State& state, double maxSeconds, float speed, bool inRuns)
{
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (timebench::sampleRate, maxSeconds, 1024);
    engine->setSpeed (speed);
    if (inRuns)
        runRuns (state, *engine);
    else
        runBlocks (state, *engine);
}

void BM_ClassicIdle (benchmark::State& state) { classic (state, 30.0, 1.0f, false); }
void BM_ClassicDragging (benchmark::State& state) { classic (state, 30.0, 0.5f, false); }

// A ring with no room beyond the latency: the head is re-anchored on every sample.
void BM_ClassicReanchoring (benchmark::State& state) { classic (state, 0.0, 0.5f, false); }

// These repeat the settings of the sample-by-sample cases above, so a difference between a pair
// comes from how the engine is called.
void BM_ClassicIdleRuns (benchmark::State& state) { classic (state, 30.0, 1.0f, true); }
void BM_ClassicDraggingRuns (benchmark::State& state) { classic (state, 30.0, 0.5f, true); }
void BM_ClassicReanchoringRuns (benchmark::State& state) { classic (state, 0.0, 0.5f, true); }

void loop (benchmark::State& state, float speed, bool inRuns)
{
    auto engine = std::make_unique<LoopEngine>();
    engine->prepare (timebench::sampleRate, 1024);
    // Fills the engine with history before the speed is set, so a slice can be taken from real
    // input. An eighth note at 120 BPM lasts 0.25 s, or 12 000 samples at 48 kHz, and 30 000
    // samples cover it two and a half times.
    for (int i = 0; i < 30000; ++i)
        engine->processSample (0.1f, -0.1f);
    engine->setSpeed (speed); // 1/8 at 120 BPM: a 12 000-sample slice
    if (inRuns)
        runRuns (state, *engine);
    else
        runBlocks (state, *engine);
}

// At speed 1 the engine has the same history behind it as in the playing case, so the two differ
// only in speed.
void BM_LoopIdle (benchmark::State& state) { loop (state, 1.0f, false); }
void BM_LoopPlaying (benchmark::State& state) { loop (state, 0.5f, false); }
void BM_LoopIdleRuns (benchmark::State& state) { loop (state, 1.0f, true); }
void BM_LoopPlayingRuns (benchmark::State& state) { loop (state, 0.5f, true); }
} // namespace

BENCHMARK (BM_ClassicIdle);
BENCHMARK (BM_ClassicDragging);
BENCHMARK (BM_ClassicReanchoring);
BENCHMARK (BM_LoopIdle);
BENCHMARK (BM_LoopPlaying);
BENCHMARK (BM_ClassicIdleRuns);
BENCHMARK (BM_ClassicDraggingRuns);
BENCHMARK (BM_ClassicReanchoringRuns);
BENCHMARK (BM_LoopIdleRuns);
BENCHMARK (BM_LoopPlayingRuns);
