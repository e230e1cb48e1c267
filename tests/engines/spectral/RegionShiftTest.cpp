// The region pass against its plain statement, bit for bit: every bin of 1 .. numBins-2 takes
// the rotation and move of its nearest peak's region (the region rule of RegionAssignment.h) and is added,
// in ascending bin order, at its target when that lies within 1 .. numBins-2; DC and Nyquist
// stay empty. Through peak sets with short, long (wider than one spreading store) and single
// regions, moves up and down, targets off either end, dropped regions and colliding targets.
#include "RegionAssignment.h"
#include "engines/spectral/BinKernels.h"
#include "engines/spectral/PeakRegions.h"
#include "engines/spectral/RegionShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace tarnwick;

using spectral::Complex;

namespace
{
struct Frame
{
    std::vector<Complex> left, right;
    std::vector<int32_t> peaks;
    std::vector<float> cosines, sines;
    std::vector<int32_t> moves;
};

Frame randomFrame (int numBins, unsigned seed, int peakSpacing)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> part (-1.0f, 1.0f);
    std::uniform_int_distribution<int> gap (2, peakSpacing);
    Frame f;
    for (int k = 0; k < numBins; ++k)
    {
        f.left.push_back ({ part (rng), part (rng) });
        f.right.push_back ({ part (rng), part (rng) });
    }
    for (int p = 1 + gap (rng) / 2; p <= numBins - 2; p += gap (rng))
        f.peaks.push_back (p);
    if (f.peaks.empty())
        f.peaks.push_back (1);
    for (size_t j = 0; j < f.peaks.size(); ++j)
    {
        const float angle = 3.0f * part (rng);
        f.cosines.push_back (std::cos (angle));
        f.sines.push_back (std::sin (angle));
        // Mostly down by about half the peak's bin, as a pitch fall moves it; some up, some dropped.
        const auto down = static_cast<int32_t> (-0.5 * f.peaks[j]);
        f.moves.push_back (j % 17 == 5 ? spectral::RegionShift::dropped : j % 11 == 3 ? 7
                                                                                      : down);
    }
    return f;
}

/** The plain statement of the pass. */
void plainShift (const Frame& f, int numBins, std::vector<Complex>& outL, std::vector<Complex>& outR)
{
    std::vector<int32_t> regionPeak (static_cast<size_t> (numBins));
    spectraltest::assignRegions (f.peaks.data(), static_cast<int> (f.peaks.size()), numBins, regionPeak.data());
    outL.assign (static_cast<size_t> (numBins), Complex {});
    outR.assign (static_cast<size_t> (numBins), Complex {});
    for (int k = 1; k <= numBins - 2; ++k)
    {
        size_t j = 0;
        while (f.peaks[j] != regionPeak[static_cast<size_t> (k)])
            ++j;
        if (f.moves[j] == spectral::RegionShift::dropped)
            continue;
        const int t = k + f.moves[j];
        if (t < 1 || t > numBins - 2)
            continue;
        const float c = f.cosines[j], s = f.sines[j];
        const auto u = static_cast<size_t> (k), v = static_cast<size_t> (t);
        outL[v].re += c * f.left[u].re - s * f.left[u].im;
        outL[v].im += c * f.left[u].im + s * f.left[u].re;
        outR[v].re += c * f.right[u].re - s * f.right[u].im;
        outR[v].im += c * f.right[u].im + s * f.right[u].re;
    }
}

bool sameBits (const std::vector<Complex>& a, const Complex* b)
{
    return std::memcmp (a.data(), b, a.size() * sizeof (Complex)) == 0;
}

class RegionShiftSets : public ::testing::TestWithParam<int>
{};
} // namespace

TEST_P (RegionShiftSets, MovesAndTurnsEveryBinAsItsRegionsPeakBitForBit)
{
    const auto& kernels = spectral::binmath::runnableKernels (GetParam());
    for (int numBins : { 513, 1025, 33 })
        for (int spacing : { 3, 6, 40, 600 }) // noise-like to a lone tone (regions far wider than a store)
        {
            SCOPED_TRACE (testing::Message() << numBins << " bins, peaks up to " << spacing << " apart");
            const auto f = randomFrame (numBins, static_cast<unsigned> (numBins * 7 + spacing), spacing);
            spectral::RegionShift shift;
            shift.prepare (numBins);

            std::vector<Complex> expectedL, expectedR;
            plainShift (f, numBins, expectedL, expectedR);
            std::vector<Complex> outL (static_cast<size_t> (numBins), Complex { 5.0f, 5.0f }), outR = outL;
            for (int round = 0; round < 2; ++round) // a second frame over the first one's tables
            {
                shift.setRegions (f.peaks.data(), static_cast<int> (f.peaks.size()), f.cosines.data(), f.sines.data(), f.moves.data());
                shift.shift (kernels, f.left.data(), f.right.data(), outL.data(), outR.data());
                EXPECT_TRUE (sameBits (expectedL, outL.data()));
                EXPECT_TRUE (sameBits (expectedR, outR.data()));
            }

            // In place: every move 0.
            auto still = f;
            for (auto& m : still.moves)
                m = 0;
            plainShift (still, numBins, expectedL, expectedR);
            shift.setRegions (still.peaks.data(), static_cast<int> (still.peaks.size()), still.cosines.data(), still.sines.data(), still.moves.data());
            shift.turnInPlace (kernels, still.left.data(), still.right.data(), outL.data(), outR.data());
            EXPECT_TRUE (sameBits (expectedL, outL.data()));
            EXPECT_TRUE (sameBits (expectedR, outR.data()));
        }
}

INSTANTIATE_TEST_SUITE_P (InstructionSets, RegionShiftSets, ::testing::Range (0, spectral::binmath::runnableKernelCount()));
