// The per-bin passes of one Modern frame at N = 1024 (513 bins), each on its own, in each set
// of kernels the processor can run (set:0 the baseline, set:1 AVX2 where there is one): where
// a pitching frame's time goes, beside the transforms. Benchmark only.
#include "engines/spectral/BinKernels.h"
#include "engines/spectral/RegionShift.h"
#include "engines/MathConstants.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tarnwick;

namespace
{
constexpr int bins = 513;

const spectral::binmath::Kernels& kernelsOf (const benchmark::State& state)
{
    return spectral::binmath::runnableKernels (static_cast<int> (state.range (0)));
}

void everySet (benchmark::internal::Benchmark* b)
{
    b->ArgName ("set")->DenseRange (0, spectral::binmath::runnableKernelCount() - 1);
}

std::vector<spectral::Complex> randomBins (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-10.0f, 10.0f);
    std::vector<spectral::Complex> v (bins);
    for (auto& c : v)
        c = { dist (rng), dist (rng) };
    return v;
}

void BM_BinPhases513 (benchmark::State& state)
{
    const auto in = randomBins (1u);
    std::vector<double> phases (bins);
    for (auto _ : state)
    {
        kernelsOf (state).phasesOf (in.data(), phases.data(), bins);
        benchmark::ClobberMemory();
    }
}

void BM_BinMagnitudes513 (benchmark::State& state)
{
    const auto left = randomBins (2u);
    const auto right = randomBins (3u);
    std::vector<float> magnitude (bins), previous (bins, 1.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (kernelsOf (state).magnitudesOf (left.data(), right.data(), magnitude.data(), previous.data(), bins));
        benchmark::ClobberMemory();
    }
}

void BM_BinFrequencies513 (benchmark::State& state)
{
    std::mt19937 rng (4u);
    std::uniform_real_distribution<double> dist (-3.14, 3.14);
    std::vector<double> phase (bins), previous (bins), expected (bins), frequency (bins), offset (bins);
    for (int k = 0; k < bins; ++k)
    {
        phase[static_cast<size_t> (k)] = dist (rng);
        previous[static_cast<size_t> (k)] = dist (rng);
        expected[static_cast<size_t> (k)] = k * pi / 2.0;
    }
    for (auto _ : state)
    {
        kernelsOf (state).advanceBins (phase.data(), previous.data(), expected.data(), -0.5, 256.0, frequency.data(), offset.data(), bins);
        benchmark::ClobberMemory();
    }
}

void BM_BinSinCos128 (benchmark::State& state)
{
    std::vector<float> angles (128), s (128), c (128);
    for (size_t j = 0; j < angles.size(); ++j)
        angles[j] = static_cast<float> (j) * 0.049f - 3.1f;
    for (auto _ : state)
    {
        kernelsOf (state).sinCosOf (angles.data(), s.data(), c.data(), 128);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_BinPhases513)->Apply (everySet);
BENCHMARK (BM_BinMagnitudes513)->Apply (everySet);
BENCHMARK (BM_BinFrequencies513)->Apply (everySet);
BENCHMARK (BM_BinSinCos128)->Apply (everySet);

namespace
{
// The region pass of one pitching frame at N = 1024 on noise-like bins: a peak every 2 to 5
// bins (as the programme signal has them), each region moved down by half its peak's bin and
// turned by its own angle.
void BM_RegionShift513 (benchmark::State& state)
{
    const auto left = randomBins (5u);
    const auto right = randomBins (6u);
    std::mt19937 rng (7u);
    std::uniform_int_distribution<int> gap (2, 5);
    std::vector<int32_t> peaks;
    for (int p = 2; p <= bins - 2; p += gap (rng))
        peaks.push_back (p);
    std::vector<float> cosines, sines;
    std::vector<int32_t> moves;
    for (size_t j = 0; j < peaks.size(); ++j)
    {
        cosines.push_back (std::cos (0.37f * static_cast<float> (j)));
        sines.push_back (std::sin (0.37f * static_cast<float> (j)));
        moves.push_back (-peaks[j] / 2);
    }
    spectral::RegionShift shift;
    shift.prepare (bins);
    std::vector<spectral::Complex> outL (bins), outR (bins);
    for (auto _ : state)
    {
        shift.setRegions (peaks.data(), static_cast<int> (peaks.size()), cosines.data(), sines.data(), moves.data());
        shift.shift (kernelsOf (state), left.data(), right.data(), outL.data(), outR.data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = static_cast<double> (peaks.size());
}
} // namespace

BENCHMARK (BM_RegionShift513)->Apply (everySet);
