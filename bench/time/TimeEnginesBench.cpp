// Cost of the Classic and Loop engines per stereo sample, idle and at work, on a steady
// stereo test signal at 48 kHz. Compare with PeerResamplersBench.cpp (same signal, speed 0.5).
#include "BenchCounters.h"
#include "TimeBenchSignal.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"

#include <memory>

namespace
{
template <typename Engine>
void runBlocks (benchmark::State& state, Engine& engine)
{
    const auto& signal = timebench::signal();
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

void classic (benchmark::State& state, double maxSeconds, float speed)
{
    auto engine = std::make_unique<ClassicEngine>();
    engine->prepare (timebench::sampleRate, maxSeconds, 1024);
    engine->setSpeed (speed);
    runBlocks (state, *engine);
}

void BM_ClassicIdle (benchmark::State& state) { classic (state, 30.0, 1.0f); }
void BM_ClassicDragging (benchmark::State& state) { classic (state, 30.0, 0.5f); }

// A ring with no room beyond the latency: the head is re-anchored on every sample.
void BM_ClassicReanchoring (benchmark::State& state) { classic (state, 0.0, 0.5f); }

void loop (benchmark::State& state, float speed)
{
    auto engine = std::make_unique<LoopEngine>();
    engine->prepare (timebench::sampleRate, 1024);
    for (int i = 0; i < 30000; ++i)
        engine->processSample (0.1f, -0.1f);
    engine->setSpeed (speed); // 1/8 at 120 BPM: a 12 000-sample slice
    runBlocks (state, *engine);
}

void BM_LoopIdle (benchmark::State& state) { loop (state, 1.0f); }
void BM_LoopPlaying (benchmark::State& state) { loop (state, 0.5f); }
} // namespace

BENCHMARK (BM_ClassicIdle);
BENCHMARK (BM_ClassicDragging);
BENCHMARK (BM_ClassicReanchoring);
BENCHMARK (BM_LoopIdle);
BENCHMARK (BM_LoopPlaying);
