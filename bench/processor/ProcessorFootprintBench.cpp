// Resident memory of one prepared processor: the growth of the process's resident set from
// before construction to after prepareToPlay (every buffer is zero-filled there, so it is
// all resident), at 48 and 192 kHz, next to the sum of the time engines' own buffers.
// Linux only (reads /proc/self/statm); reported as counters in MiB, not timed.
#include "processor/TarnwickProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace tarnwick;

namespace
{
double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void processorFootprint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const double rate = static_cast<double> (state.range (0));
    double delta = 0.0, timeEngines = 0.0;

    for (auto _ : state)
    {
        const double before = residentMiB();
        auto processor = std::make_unique<TarnwickProcessor>();
        processor->prepareToPlay (rate, 512);
        delta = residentMiB() - before;

        // Classic history (2 channels), Loop history (2 x (2 x slice + latency + 64)) and
        // slice buffer (2 x slice), all floats.
        auto& engine = processor->engine;
        const double slice = static_cast<double> (engine.loop.getMaxLoopLength());
        const double floats = 2.0 * static_cast<double> (engine.classic.getBufferSize())
                              + 2.0 * (2.0 * slice + engine.loop.getLatency() + 64.0) + 2.0 * slice;
        timeEngines = floats * 4.0 / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (processor.get());
    }

    state.counters["resident_MiB"] = delta;
    state.counters["time_engine_buffers_MiB"] = timeEngines;
}
} // namespace

BENCHMARK (processorFootprint)->ArgName ("rate")->Arg (48000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
