// Peak picking and region assignment of the Modern engine's peak-locked shift.
#include "engines/spectral/BinKernels.h"
#include "RegionAssignment.h"
#include "engines/spectral/PeakRegions.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>
#include <vector>

using namespace tarnwick;

namespace
{
// Two pieces of peak handling are checked, each first on worked examples and then as the yardstick
// for a second implementation. Region assignment labels every bin with the bin number of its peak,
// and regionEnd must cut the spectrum at the same places. The plain findPeaks is tried on small
// shapes with known answers, and every runnable kernel must then reproduce its output. Peak lists
// run in ascending bin order throughout.
std::vector<int32_t> regionsFor (const std::vector<int32_t>& peaks, int numBins)
{
    // No bin is numbered -1, so a slot the assignment skipped shows up as a mismatch.
    std::vector<int32_t> regions (static_cast<size_t> (numBins), -1);
    spectraltest::assignRegions (peaks.data(), static_cast<int> (peaks.size()), numBins, regions.data());
    return regions;
}
} // namespace

struct RegionCase
{
    std::vector<int32_t> peaks;
    // Inclusive: this bin still belongs to the first peak and the next one to the second.
    int lastBinOfFirstRegion;
};

// Prints the case in failure messages. It reads two entries, so each case needs at least two
// peaks.
std::ostream& operator<< (std::ostream& os, const RegionCase& c)
{
    return os << "peaks " << c.peaks[0] << " and " << c.peaks[1];
}

class RegionBoundaries : public ::testing::TestWithParam<RegionCase>
{};

TEST_P (RegionBoundaries, MeetAtTheIntegerMidpointAndTheMidpointGoesDown)
{
    const auto& c = GetParam();
    const int numBins = 64;
    const auto regions = regionsFor (c.peaks, numBins);

    for (int k = 0; k < numBins; ++k)
        EXPECT_EQ (regions[static_cast<size_t> (k)], k <= c.lastBinOfFirstRegion ? c.peaks[0] : c.peaks[1]) << "bin " << k;
}

// The boundary is the sum halved and rounded down. Peaks 10 and 21 give 31 / 2 = 15, so bin 16
// goes to 21. With 10 and 20, bin 15 is equally far from both and goes to the lower peak.
// Neighbours 10 and 11 give 10, so each keeps its own bin.
INSTANTIATE_TEST_SUITE_P (Examples, RegionBoundaries, ::testing::Values (RegionCase { { 10, 21 }, 15 }, RegionCase { { 10, 20 }, 15 }, RegionCase { { 10, 11 }, 10 }, RegionCase { { 1, 62 }, 31 }));

TEST (PeakRegions, ThreePeaksSplitBelowFirstAndAboveLast)
{
    const auto regions = regionsFor ({ 5, 9, 30 }, 40);
    EXPECT_EQ (regions[0], 5); // below the first peak
    EXPECT_EQ (regions[7], 5); // midpoint (5 + 9) / 2
    EXPECT_EQ (regions[8], 9);
    EXPECT_EQ (regions[19], 9); // midpoint (9 + 30) / 2 = 19
    EXPECT_EQ (regions[20], 30);
    EXPECT_EQ (regions[39], 30); // above the last
}

TEST (PeakRegions, RegionEndsGiveTheSameBinsAsTheAssignment)
{
    const std::vector<std::vector<int32_t>> peakSets = { { 1 }, { 30 }, { 1, 3 }, { 5, 9, 30 }, { 2, 4, 6, 8, 37 }, { 10, 20, 38 } };
    const int numBins = 40;
    for (const auto& peaks : peakSets)
    {
        const auto regions = regionsFor (peaks, numBins);
        const int count = static_cast<int> (peaks.size());
        // Each region starts right after the previous one ends, so the walk leaves no gap or
        // overlap. Peaks 5, 9 and 30 over 40 bins end at 7, 19 and 39.
        int first = 0;
        for (int j = 0; j < count; ++j)
        {
            const int last = spectral::regionEnd (peaks.data(), count, numBins, j);
            for (int k = first; k <= last; ++k)
                EXPECT_EQ (regions[static_cast<size_t> (k)], peaks[static_cast<size_t> (j)]) << "bin " << k << " of " << count << " peaks";
            first = last + 1;
        }
        // Reaching numBins shows that the last region runs to the top bin.
        EXPECT_EQ (first, numBins);
    }
}

struct PeakCase
{
    std::vector<float> magnitude;
    std::vector<int32_t> peaks;
};

std::ostream& operator<< (std::ostream& os, const PeakCase& c)
{
    os << "magnitudes";
    for (float m : c.magnitude)
        os << ' ' << m;
    return os;
}

class PeakPicking : public ::testing::TestWithParam<PeakCase>
{};

TEST_P (PeakPicking, FindsPeaksInsideTheEdgeBins)
{
    const auto& c = GetParam();
    // There is room for one peak per bin. Cutting the list to the returned count lets a single
    // comparison check both the number of peaks and their bins.
    std::vector<int32_t> peaks (c.magnitude.size(), -1);
    const int count = spectral::findPeaks (c.magnitude.data(), static_cast<int> (c.magnitude.size()), peaks.data());
    peaks.resize (static_cast<size_t> (count));
    EXPECT_EQ (peaks, c.peaks);
}

// In the first shape bins 1, 3 and 5 each exceed both neighbours. The edge bins never count, not
// even the 9 at the end of the fourth shape, and bin 1 is reported when nothing qualifies, so the
// list is never empty.
INSTANTIATE_TEST_SUITE_P (Shapes, PeakPicking, ::testing::Values (PeakCase { { 0, 1, 0, 3, 2, 5, 4 }, { 1, 3, 5 } }, PeakCase { { 0, 2, 2, 2, 1, 0, 0 }, { 3 } }, // plateau: its last bin
                                                                  PeakCase { { 0, 0, 0, 0, 0, 0, 0 }, { 1 } },                                                    // nothing: bin 1
                                                                  PeakCase { { 5, 4, 3, 2, 1, 0, 9 }, { 1 } },                                                    // falling to an edge: fallback
                                                                  PeakCase { { 1, 2, 3, 4, 5, 6, 7 }, { 1 } }));                                                  // rising to the top edge: fallback

// The kernels' peak picking (vector comparisons) against the plain one, in every set the
// processor runs: noise, plateaus of every length, ramps, NaN and infinities, at every length.
class PeakKernels : public ::testing::TestWithParam<int>
{};

TEST_P (PeakKernels, FindTheSamePeaksAsThePlainPass)
{
    const auto& kernels = spectral::binmath::runnableKernels (GetParam());
    std::mt19937 rng (11u);
    std::uniform_int_distribution<int> level (0, 5);
    // Three bins is the shortest spectrum with a bin inside the edges. Running through every
    // length up to 80 covers spectra shorter than a vector and all the leftovers after the last
    // full one.
    for (int numBins = 3; numBins <= 80; ++numBins)
        for (int round = 0; round < 40; ++round)
        {
            std::vector<float> magnitude;
            for (int k = 0; k < numBins; ++k)
            {
                // Drawn even in the rounds that ignore it, so every round uses up the same number
                // of draws.
                const int v = level (rng); // few levels: plateaus everywhere
                magnitude.push_back (round == 0 ? static_cast<float> (k) : round == 1 ? 1.0f
                                                                                      : static_cast<float> (v));
            }
            // Every ordered comparison with NaN is false, so a kernel that tests the opposite
            // condition and negates it would pick other peaks than the plain pass.
            if (round == 2)
                magnitude[static_cast<size_t> (numBins / 2)] = std::numeric_limits<float>::quiet_NaN();
            if (round == 3)
                magnitude[static_cast<size_t> (numBins / 3)] = std::numeric_limits<float>::infinity();
            std::vector<int32_t> expected (static_cast<size_t> (numBins), -1), got (static_cast<size_t> (numBins), -1);
            // The plain pass sets the count, and only that many entries are compared; what a
            // kernel leaves beyond them doesn't matter.
            const int count = spectral::findPeaks (magnitude.data(), numBins, expected.data());
            ASSERT_EQ (kernels.findPeaks (magnitude.data(), numBins, got.data()), count) << numBins << " " << round;
            for (int j = 0; j < count; ++j)
                ASSERT_EQ (got[static_cast<size_t> (j)], expected[static_cast<size_t> (j)]) << numBins << " " << round << " " << j;
        }
}

// Range leaves out its end, so the parameters are the indices 0 to count - 1, one per runnable set
// on the machine running the tests.
INSTANTIATE_TEST_SUITE_P (InstructionSets, PeakKernels, ::testing::Range (0, spectral::binmath::runnableKernelCount()));
