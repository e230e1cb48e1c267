// The Modern engine's per-bin math (xsimd, with the cases its arc tangent and hypotenuse leave
// to the caller) against the double-precision standard library, rounded to float: atan2,
// hypot, sine and cosine within 4 units in the last place (the bound held to; the measured
// maxima are printed) over dense deterministic samples of the whole float domain, zeros,
// subnormals, infinities and NaN included, with the standard library's results exactly where
// those are exact (signed zeros, multiples of pi/4, infinities, NaN); the engine's passes
// against their scalar expressions.
#include "engines/spectral/BinKernels.h"
#include "engines/spectral/RealTransform.h"
#include "engines/MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tarnwick;

namespace
{
using spectral::Complex;

// Copies the pattern through memcpy, because reading an integer through a float pointer is
// undefined; 0x3f800000 gives 1.0f. Any pattern is accepted, those of infinities and NaN included.
float fromBits (uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

/** Distance in representable floats; NaN against NaN is 0, NaN against a number is huge. */
int64_t ulpDistance (float a, float b)
{
    // NaN has no place on the ordered line below, so it is settled first. Two NaNs count as equal
    // whatever their sign or payload; a lone NaN gets a distance far above any tolerance used
    // here.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<int32_t>::max();
    // Maps a float's sign-and-magnitude bits to an integer that rises with its value: a negative
    // float of magnitude bits m becomes -m. The smallest subnormals of both signs map to 1 and -1,
    // so they are 2 apart, and both zeros map to 0. A wrong zero sign is therefore invisible here
    // and has to be checked separately.
    auto ordered = [] (float f) {
        int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? static_cast<int64_t> (std::numeric_limits<int32_t>::min()) - i : static_cast<int64_t> (i);
    };
    // The difference is taken in 64 bits, since the largest floats of opposite sign lie over four
    // thousand million steps apart, too many for an int32_t.
    return std::abs (ordered (a) - ordered (b));
}

// A linear congruential generator modulo 2^32: the unsigned overflow is the modulus. The caller
// owns the state, so a fixed seed repeats the same sequence. The multiplier and increment are both
// odd, so the lowest bit merely alternates; callers that need an even spread shift the low 8 bits
// away.
uint32_t nextRandom (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Built once on first use and returned by reference. The list holds both zeros, the smallest and
// largest subnormals, the smallest normal, the largest finite values, infinities and NaNs of both
// signs.
const std::vector<float>& specials()
{
    static const std::vector<float> values = {
        0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(), 1.1754942e-38f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), 3.0e-39f, -7.5e-42f
    };
    return values;
}

/** Argument pairs: every 1021st bit pattern against random patterns, pairs of similar size
    (all octants' interiors), and every special value against every other. */
std::vector<Complex> argumentPairs()
{
    std::vector<Complex> pairs;
    uint32_t state = 12345u;
    // The counter has 64 bits because a 32-bit one would wrap to zero before it reached the bound
    // and the loop would never end. The step gives 4,206,629 pairs, and being odd it varies the
    // low mantissa bits as well as the exponent.
    for (uint64_t b = 0; b < (1ull << 32); b += 1021)
        pairs.push_back ({ fromBits (static_cast<uint32_t> (b)), fromBits (nextRandom (state)) });
    for (int i = 0; i < 2000000; ++i)
    {
        // The mask keeps a random sign and mantissa, and the OR sets the exponent so that the
        // magnitude lies in [0.5, 1). Scaling by 2^-100 to 2^99 then stays well inside the normal
        // range, so x here is never subnormal or infinite.
        const float x = fromBits ((nextRandom (state) & 0x807fffffu) | 0x3f000000u) * std::ldexp (1.0f, static_cast<int> (nextRandom (state) % 200) - 100);
        // The top 24 bits convert to float exactly and give a fraction in [0, 1); the factor of
        // 2^-3 to 2^3 spreads the ratio over [0, 8). A fraction of 0.5 with exponent 3 gives 4, so
        // y is four times x and the angle is steep.
        const float ratio = std::ldexp (static_cast<float> (nextRandom (state) >> 8) / 16777216.0f, static_cast<int> (nextRandom (state) % 7) - 3);
        const float y = (nextRandom (state) & 1u) != 0 ? x * ratio : -x * ratio;
        pairs.push_back ({ x, y });
    }
    // The 16 specials give 256 ordered pairs, each value with itself included, so both argument
    // positions see each one.
    for (float x : specials())
        for (float y : specials())
            pairs.push_back ({ x, y });
    return pairs;
}

/** Float nearest to the double-precision result, the correctly rounded answer in practice. */
template <typename Function>
float nearest (Function f, float a, float b)
{
    // Narrowing can change the kind of result: hypot of two largest floats is about 4.8e38, finite
    // as a double but infinity as an IEEE float, so the kernel must give infinity there too.
    return static_cast<float> (f (static_cast<double> (a), static_cast<double> (b)));
}

/** Worst distance of out[i] from expected (i), failing (a few times) beyond 4 ULP and wherever
    an exactly representable answer (a zero, an infinity, NaN) is missed. */
template <typename Expected, typename Describe>
int64_t worstDistance (const std::vector<float>& out, Expected expected, Describe describe)
{
    int64_t worst = 0;
    int reported = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float e = expected (i);
        const auto d = ulpDistance (out[i], e);
        // Distance alone would let some wrong answers through: the largest float is 1 step from
        // infinity, and -0.0 is 0 steps from 0.0. Where the expected value is a zero or an
        // infinity, the distance must be 0 and the signs must match.
        const bool exactMissed = (e == 0.0f || std::isinf (e) || std::isnan (e)) && (d != 0 || std::signbit (e) != std::signbit (out[i]));
        // A missed NaN is caught by its huge distance, and leaving NaN out of the second test
        // keeps its sign from mattering. The counter moves only when an element fails, because &&
        // stops early, so at most five failures are printed for an array of millions.
        if ((d > 4 || (exactMissed && ! std::isnan (e))) && reported++ < 5)
            ADD_FAILURE() << describe (i) << " = " << out[i] << ", expected " << e << " (" << d << " ULP)";
        // Taken for each element, reported or not, so the returned maximum still covers the
        // failures beyond the fifth.
        worst = std::max (worst, d);
    }
    return worst;
}

/** Every 509th bit pattern (the whole float line, both signs) and the specials. */
std::vector<float> denseFloats()
{
    // The sweep gives 8,438,050 values, again with a 64-bit counter so that the loop can end.
    std::vector<float> values;
    for (uint64_t b = 0; b < (1ull << 32); b += 509)
        values.push_back (fromBits (static_cast<uint32_t> (b)));
    for (float f : specials())
        values.push_back (f);
    // The floats nearest to pi, pi/2 and pi/4 are hard cases: the sine of 3.14159274f is about
    // -8.7e-8, purely the float's distance from pi, so an imprecise reduction of the argument
    // loses all its digits. The large values need many more digits of pi for the same reason.
    for (float f : { 3.14159274f, -3.14159274f, 1.57079637f, -1.57079637f, 0.785398185f, 1e30f, -1e30f, 123456.7f })
        values.push_back (f);
    return values;
}

// Splits the pairs into one flat array per part, as atan2Of and hypotOf take their two arguments
// separately while phasesOf reads the pairs themselves.
std::vector<float> parts (const std::vector<Complex>& pairs, bool imaginary)
{
    std::vector<float> v;
    v.reserve (pairs.size());
    for (const auto& p : pairs)
        v.push_back (imaginary ? p.im : p.re);
    return v;
}
// The three overloads let one generic comparison serve floats, doubles and bins. A bin counts as
// NaN as a whole when either of its parts is.
bool isNaN (float f) { return std::isnan (f); }
bool isNaN (double d) { return std::isnan (d); }
bool isNaN (const Complex& c) { return std::isnan (c.re) || std::isnan (c.im); }

/** Each set of kernels the processor can run, by its instruction set's name. */
class BinKernels : public ::testing::TestWithParam<int>
{
protected:
    // The test parameter is an index into the runnable sets; index 0 is the baseline that the last
    // test compares the others with.
    const spectral::binmath::Kernels& kernels() const { return spectral::binmath::runnableKernels (GetParam()); }

    // Runs the array kernel on a batch of one, so the single-value tests go through the same entry
    // point as whole arrays.
    double roundOf (double x) const
    {
        double out = 0.0;
        kernels().roundsOf (&x, &out, 1);
        return out;
    }

    double floorOf (double x) const
    {
        double out = 0.0;
        kernels().floorsOf (&x, &out, 1);
        return out;
    }
};

// GoogleTest accepts only letters, digits and underscores in these suffixes, so a name like "x.1"
// becomes "x_1". The cast to unsigned char matters because isalnum is undefined for negative char
// values.
std::string setName (const ::testing::TestParamInfo<int>& info)
{
    std::string name = spectral::binmath::runnableKernels (info.param).name;
    for (auto& c : name)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    return name;
}
} // namespace

// The range excludes its end, so the indices run from 0 to the count minus 1. The number of tests
// thus depends on the processor they run on.
INSTANTIATE_TEST_SUITE_P (InstructionSets, BinKernels, ::testing::Range (0, spectral::binmath::runnableKernelCount()), setName);

TEST_P (BinKernels, Atan2IsWithinFourUlpOverTheWholeFloatPlane)
{
    const auto pairs = argumentPairs();
    const auto x = parts (pairs, false);
    const auto y = parts (pairs, true);
    std::vector<float> out (pairs.size());
    // The imaginary parts go first, as in std::atan2 (y, x); swapping the arrays would mirror the
    // angles about the diagonal.
    kernels().atan2Of (y.data(), x.data(), out.data(), static_cast<int> (out.size()));

    const auto worst = worstDistance (
        out, [&] (size_t i) { return nearest ([] (double a, double b) { return std::atan2 (a, b); }, y[i], x[i]); },
        [&] (size_t i) { return "atan2 (" + std::to_string (y[i]) + ", " + std::to_string (x[i]) + ")"; });
    std::printf ("[ binmath ] %s atan2: max %lld ULP over %zu argument pairs\n", kernels().name, static_cast<long long> (worst), out.size());
    // Guards the maximum as a whole. A wrong zero sign, or a largest float in place of an
    // infinity, stays within this limit and is failed inside worstDistance instead.
    EXPECT_LE (worst, 4);
}

TEST_P (BinKernels, PhasesAreTheArcTangentsOfTheBinsAsDoubles)
{
    auto pairs = argumentPairs();
    pairs.resize (100003); // an odd count: the last batch is partial
    const auto x = parts (pairs, false);
    const auto y = parts (pairs, true);
    std::vector<float> angles (pairs.size());
    std::vector<double> phases (pairs.size());
    kernels().atan2Of (y.data(), x.data(), angles.data(), static_cast<int> (pairs.size()));
    kernels().phasesOf (pairs.data(), phases.data(), static_cast<int> (pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // NaN compares unequal even to itself, so it needs its own branch. Elsewhere the match
        // must be exact: widening a float loses nothing, so phasesOf has to give the float arc
        // tangent and not a more precise double one.
        if (std::isnan (angles[i]))
            ASSERT_TRUE (std::isnan (phases[i])) << i;
        else
            ASSERT_EQ (phases[i], static_cast<double> (angles[i])) << i;
    }
}

TEST_P (BinKernels, HypotIsWithinFourUlpOverTheWholeFloatPlane)
{
    const auto pairs = argumentPairs();
    const auto x = parts (pairs, false);
    const auto y = parts (pairs, true);
    std::vector<float> out (pairs.size());
    kernels().hypotOf (x.data(), y.data(), out.data(), static_cast<int> (out.size()));

    const auto worst = worstDistance (
        out, [&] (size_t i) { return nearest ([] (double a, double b) { return std::hypot (a, b); }, x[i], y[i]); },
        [&] (size_t i) { return "hypot (" + std::to_string (x[i]) + ", " + std::to_string (y[i]) + ")"; });
    std::printf ("[ binmath ] %s hypot: max %lld ULP over %zu argument pairs\n", kernels().name, static_cast<long long> (worst), out.size());
    EXPECT_LE (worst, 4);

    // An infinite part wins over NaN, as in the standard library.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs are read down the columns: infinity with NaN, NaN with minus infinity, minus infinity
    // with zero, and 3 with 4, whose result 5 must be exact.
    const float xs[] = { inf, nan, -inf, 3.0f }, ys[] = { nan, -inf, 0.0f, 4.0f };
    float h[4];
    kernels().hypotOf (xs, ys, h, 4);
    EXPECT_EQ (h[0], inf);
    EXPECT_EQ (h[1], inf);
    EXPECT_EQ (h[2], inf);
    EXPECT_EQ (h[3], 5.0f);
}

TEST_P (BinKernels, SineAndCosineAreWithinFourUlpOverTheWholeFloatLine)
{
    const auto angles = denseFloats();
    std::vector<float> sines (angles.size()), cosines (angles.size());
    kernels().sinCosOf (angles.data(), sines.data(), cosines.data(), static_cast<int> (angles.size()));

    // The inner lambda outlives the call that makes it, so it copies the name pointer; the angles
    // belong to the test and can be held by reference.
    auto describe = [&] (const char* name) {
        return [&angles, name] (size_t i) { return std::string (name) + " (" + std::to_string (angles[i]) + ")"; };
    };
    // nearest passes two arguments, so the sine takes a dummy second one and ignores it. For
    // infinite angles the library gives NaN, which the kernel must give too.
    const auto worstSin = worstDistance (
        sines, [&] (size_t i) { return nearest ([] (double a, double) { return std::sin (a); }, angles[i], 0.0f); }, describe ("sin"));
    const auto worstCos = worstDistance (
        cosines, [&] (size_t i) { return nearest ([] (double a, double) { return std::cos (a); }, angles[i], 0.0f); }, describe ("cos"));
    std::printf ("[ binmath ] %s sin: max %lld ULP, cos: max %lld ULP over %zu angles\n", kernels().name, static_cast<long long> (worstSin),
                 static_cast<long long> (worstCos), angles.size());
    EXPECT_LE (worstSin, 4);
    EXPECT_LE (worstCos, 4);
}

TEST_P (BinKernels, FloorIsExactForEveryKindOfDouble)
{
    // 4503599627370495.5 is 2^52 - 0.5, the largest double with a fraction; from 2^52 on all
    // doubles are whole and must come back unchanged. The tiny negatives must give -1, which fails
    // if subnormals are flushed to zero.
    const double cases[] = { 0.0, -0.0, 0.5, -0.5, 2.5, -2.5, 3.0, -3.0, 3.5, -3.5, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, -4503599627370495.5, 4503599627370496.0, -4503599627370497.0, 9007199254740993.0,
                             -1e300, 1e-310, -1e-310, HUGE_VAL, -HUGE_VAL };
    for (double x : cases)
    {
        EXPECT_EQ (floorOf (x), std::floor (x)) << x;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared on its own: the floor of
        // -0.0 is -0.0, while that of 0.5 is 0.0.
        EXPECT_EQ (std::signbit (floorOf (x)), std::signbit (std::floor (x))) << x;
    }
    EXPECT_TRUE (std::isnan (floorOf (std::nan (""))));

    uint32_t state = 99u;
    for (int i = 0; i < 1000000; ++i)
    {
        // The first factor lies in [-32768, 32768) and the scale runs from 2^-40 to 2^39, so
        // magnitudes range from tiny fractions up to 2^54, past the point where doubles stop
        // having fractions.
        const double x = (static_cast<double> (nextRandom (state)) - 2147483648.0) / 65536.0 * std::ldexp (1.0, static_cast<int> (nextRandom (state) % 80) - 40);
        ASSERT_EQ (floorOf (x), std::floor (x)) << x;
    }
}

TEST_P (BinKernels, RoundingIsTheStandardLibrarysBitForBit)
{
    // Comparing bits also checks the sign of zero: -0.49999999999999994 and -1e-300 must both
    // round to -0.0, which a plain comparison would not tell from 0.0.
    auto bits = [] (double x) {
        uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike rounding to
    // even. 0.49999999999999994 must give 0, yet adding 0.5 to it already rounds up to 1.0, so a
    // plain floor (x + 0.5) would fail here.
    const double cases[] = { 0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 1e300, -1e-300, HUGE_VAL, -HUGE_VAL };
    for (double x : cases)
        EXPECT_EQ (bits (roundOf (x)), bits (std::round (x))) << x;
    EXPECT_TRUE (std::isnan (roundOf (std::nan (""))));

    uint32_t state = 5u;
    for (int i = 0; i < 1000000; ++i)
    {
        // Magnitudes reach 2^38, and exact halves turn up often: with the scale at 2^11 the value
        // is a whole number divided by 2, so the odd ones are ties.
        const double x = (static_cast<double> (nextRandom (state)) - 2147483648.0) / 4096.0 * std::ldexp (1.0, static_cast<int> (nextRandom (state) % 40) - 20);
        ASSERT_EQ (bits (roundOf (x)), bits (std::round (x))) << x;
    }
}

TEST_P (BinKernels, FrequencyPassIsItsScalarExpressions)
{
    // Phases as the engine has them (floats in [-pi, pi]), every kind of offset, both signs of r;
    // then silent bins (every deviation an exact multiple of 2 pi), and deviations a few units
    // in the last place either side of the wrap's edges, where a floor taken from anything but
    // the true quotient goes the other way.
    uint32_t state = 7u;
    // Maps a 32-bit draw to [lo, hi) by dividing by 2^32.
    auto uniform = [&] (double lo, double hi) { return lo + (hi - lo) * static_cast<double> (nextRandom (state)) / 4294967296.0; };
    // An odd count, so batches of 2, 4 or 8 doubles leave a remainder that has to match as well.
    const int count = 1027;
    const double hop = 256.0;
    std::vector<double> phase, previous, expected, offset;
    for (int k = 0; k < count; ++k)
    {
        phase.push_back (static_cast<double> (static_cast<float> (uniform (-3.14159, 3.14159))));
        previous.push_back (static_cast<double> (static_cast<float> (uniform (-3.14159, 3.14159))));
        // The phase that bin k's centre frequency gains over one hop; with a hop of 256 in 1024
        // samples that is k quarter turns, so bin 4 gains 2 pi.
        expected.push_back (k * twoPi * hop / 1024.0);
        offset.push_back (k % 5 == 0 ? 0.0 : uniform (-3.14159, 3.14159));
    }
    phase[3] = previous[3] + expected[3] + pi; // lands on the wrap's edge

    const auto silent = std::vector<double> (static_cast<size_t> (count), 0.0);
    auto edges = phase;
    for (int k = 0; k < count; ++k)
    {
        // previous + expected + pi (2 n + 1), then 0 to 7 steps of one unit in the last place up or down.
        const auto u = static_cast<size_t> (k);
        // k % 3 picks the edge at -pi, pi or 3 pi. For k = 5 the factor is 3, and the odd k then
        // steps five doubles down from there; k = 4 starts at pi and steps four up.
        double x = previous[u] + expected[u] + pi * static_cast<double> (2 * (k % 3) - 1);
        for (int step = 0; step < k % 8; ++step)
            x = std::nextafter (x, k % 2 == 0 ? 1e9 : -1e9);
        edges[u] = x;
    }

    // Holds references, so the vectors must outlive it; here they are locals of the whole test.
    struct Material
    {
        const char* name;
        const std::vector<double>& phase;
        const std::vector<double>& previous;
        const std::vector<double>& offset;
    };
    for (const Material& m : { Material { "programme", phase, previous, offset }, Material { "silence", silent, silent, silent },
                               Material { "edges", edges, previous, silent } })
    {
        for (double r : { -0.5, 0.0, -0.9375, -1e-9 })
        {
            // advanceBins updates the offsets in place, so each r starts from a fresh copy of the
            // material's offsets.
            std::vector<double> frequency (count), offsets = m.offset;
            kernels().advanceBins (m.phase.data(), m.previous.data(), expected.data(), r, hop, frequency.data(), offsets.data(), count);
            for (int k = 0; k < count; ++k)
            {
                const auto u = static_cast<size_t> (k);
                // Wraps the deviation from the expected advance to about [-pi, pi), then adds the
                // advance back to get radians per sample. For bin 4 with equal phases, d is -2 pi,
                // the floor is -1 and d becomes 0, so f is 2 pi / 256. The kernel must keep this
                // order of operations, since the comparison below is exact.
                double d = m.phase[u] - m.previous[u] - expected[u];
                d = d - twoPi * std::floor ((d + pi) / twoPi);
                const double f = (d + expected[u]) / hop;
                // The offset moves on by r times the phase the bin gained in the hop, and is
                // wrapped the same way. With r = 0 it must come back unchanged; with r = -0.5, f =
                // 2 pi / 256 and no earlier offset it becomes -pi.
                const double q = r * f * hop + m.offset[u];
                ASSERT_EQ (frequency[u], f) << m.name << " " << k << " r " << r;
                ASSERT_EQ (offsets[u], q - twoPi * std::floor ((q + pi) / twoPi)) << m.name << " " << k << " r " << r;
            }
        }
    }
}

TEST_P (BinKernels, MagnitudePassSumsAndKeepsTheMagnitudes)
{
    // The first three are bin counts of the form 2^n + 1, which leave one bin over after full
    // batches; 3 is shorter than a batch of four or more.
    for (int count : { 513, 1025, 4097, 3 })
    {
        uint32_t state = static_cast<uint32_t> (count);
        auto value = [&] { return (static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f) * 30.0f; };
        std::vector<Complex> left, right;
        std::vector<float> previous, magnitude (static_cast<size_t> (count));
        for (int k = 0; k < count; ++k)
        {
            left.push_back ({ value(), value() });
            right.push_back ({ value(), value() });
            previous.push_back (std::abs (value()) * 2.0f);
        }
        // magnitudesOf overwrites the previous magnitudes with the new ones, so the old values are
        // copied first for the flux and the total.
        const auto before = previous;
        const auto sums = kernels().magnitudesOf (left.data(), right.data(), magnitude.data(), previous.data(), count);

        spectral::binmath::BinSums exact;
        for (size_t k = 0; k < left.size(); ++k)
        {
            const double l = std::hypot (static_cast<double> (left[k].re), static_cast<double> (left[k].im));
            const double r = std::hypot (static_cast<double> (right[k].re), static_cast<double> (right[k].im));
            ASSERT_NEAR (magnitude[k], l + r, 4e-7 * (l + r)) << k;
            ASSERT_EQ (previous[k], magnitude[k]) << k;
            exact.leftEnergy += l * l;
            exact.rightEnergy += r * r;
            // Only rises count: a bin going from 5 to 8 adds 3, one going from 8 to 5 adds
            // nothing. The total sums the old magnitudes, not the new ones.
            exact.flux += std::max (static_cast<double> (magnitude[k]) - static_cast<double> (before[k]), 0.0);
            exact.total += static_cast<double> (before[k]);
        }
        EXPECT_NEAR (sums.leftEnergy, exact.leftEnergy, 1e-5 * exact.leftEnergy);
        EXPECT_NEAR (sums.rightEnergy, exact.rightEnergy, 1e-5 * exact.rightEnergy);
        // The flux is a sum of differences and can be much smaller than the magnitudes behind it,
        // so its tolerance is scaled by the total and not by the flux itself.
        EXPECT_NEAR (sums.flux, exact.flux, 1e-5 * exact.total);
        EXPECT_NEAR (sums.total, exact.total, 1e-5 * exact.total);

        std::vector<float> alone (static_cast<size_t> (count));
        kernels().magnitudesOnly (left.data(), right.data(), alone.data(), count);
        // The pass without sums must give the same magnitudes to the last bit, so the two can be
        // used in place of each other.
        EXPECT_EQ (alone, magnitude);
    }
}

TEST_P (BinKernels, TurnIsTheScalarExpressionForEveryLength)
{
    uint32_t state = 3u;
    auto value = [&] { return static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f; };
    // Going through each length from 0 to 37 tries all remainders for batches of up to 16 bins,
    // and the empty call, which must write nothing.
    for (int count = 0; count <= 37; ++count)
    {
        // One extra element guards the end. The inputs lie in [-1, 1), so a product's parts cannot
        // exceed 2 in size and a stray write could not produce 9.
        std::vector<Complex> in, turns, out (static_cast<size_t> (count + 1), Complex { 9.0f, 9.0f });
        for (int k = 0; k < count; ++k)
        {
            in.push_back ({ value(), value() });
            turns.push_back ({ value(), value() });
        }
        kernels().turnBins (in.data(), turns.data(), out.data(), count);
        for (size_t k = 0; k < static_cast<size_t> (count); ++k)
        {
            // A complex product with the turn as cosine and sine: a turn of (0, 1) takes the bin
            // (1, 0) to (0, 1), a quarter turn.
            const float c = turns[k].re, s = turns[k].im;
            ASSERT_EQ (out[k].re, c * in[k].re - s * in[k].im) << count << " " << k;
            ASSERT_EQ (out[k].im, c * in[k].im + s * in[k].re) << count << " " << k;
        }
        EXPECT_EQ (out[static_cast<size_t> (count)].re, 9.0f) << "nothing past count";
    }
}

TEST_P (BinKernels, FramePassesAreTheirScalarExpressions)
{
    uint32_t state = 21u;
    auto value = [&] { return static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f; };
    // The odd 27 leaves a tail after full batches, where the even and odd positions must still be
    // told apart correctly.
    for (int count : { 1024, 2048, 4096, 8, 2, 27 })
    {
        std::vector<float> from, w, ring;
        for (int i = 0; i < count; ++i)
        {
            from.push_back (value());
            w.push_back (0.5f * (value() + 1.0f));
            ring.push_back (value());
        }
        std::vector<float> out (from.size());
        kernels().windowed (from.data(), w.data(), out.data(), count);
        for (size_t i = 0; i < from.size(); ++i)
            ASSERT_EQ (out[i], from[i] * w[i]) << count << " " << i;

        const float even = 0.01f * value(), odd = 0.01f * value(), gain = 0.6666667f;
        auto expected = ring;
        // Even and odd samples each have their own offset subtracted before the window and gain
        // apply, and the result is added to what the ring already holds. The comparison is exact,
        // so the grouping of the products matters.
        for (size_t i = 0; i < ring.size(); ++i)
            expected[i] += (w[i] * (from[i] - (i % 2 == 0 ? even : odd))) * gain;
        kernels().overlapAdd (ring.data(), w.data(), from.data(), even, odd, gain, count);
        EXPECT_EQ (ring, expected) << count;

        // The plain and alternating sums together give the totals of the even and odd samples. For
        // 3, 1, 3, 1 they are 8 and 4, so the even samples add up to (8 + 4) / 2 = 6 and the odd
        // ones to (8 - 4) / 2 = 2.
        double sum = 0.0, alternating = 0.0, energy = 0.0;
        for (size_t i = 0; i < from.size(); ++i)
        {
            sum += static_cast<double> (from[i]);
            alternating += i % 2 == 0 ? static_cast<double> (from[i]) : -static_cast<double> (from[i]);
            energy += static_cast<double> (from[i]) * static_cast<double> (from[i]);
        }
        const auto sums = kernels().frameSums (from.data(), count);
        // These sums can cancel to nearly zero, so the tolerance comes from the energy plus a
        // small absolute part. The energy is a sum of squares that cannot cancel, so a relative
        // tolerance is enough for it.
        EXPECT_NEAR (sums.sum, sum, 1e-5 * energy + 1e-6) << count;
        EXPECT_NEAR (sums.alternating, alternating, 1e-5 * energy + 1e-6) << count;
        EXPECT_NEAR (sums.energy, energy, 1e-5 * energy) << count;
    }
}

TEST_P (BinKernels, PeakMovesAreTheRoundedShiftsOfThePeaksFrequencies)
{
    uint32_t state = 31u;
    auto uniform = [&] (double lo, double hi) { return lo + (hi - lo) * static_cast<double> (nextRandom (state)) / 4294967296.0; };
    const int numBins = 513;
    const double size = 1024.0;
    std::vector<double> frequency, offset;
    for (int k = 0; k < numBins; ++k)
    {
        frequency.push_back (uniform (-0.5, 3.3));
        offset.push_back (uniform (-3.2, 3.2));
    }
    // NaN fails the size comparison in the expected value below, so it must take the out-of-range
    // marker, even at r = 0.
    frequency[7] = std::numeric_limits<double>::quiet_NaN();
    frequency[9] = std::numeric_limits<double>::infinity();
    frequency[11] = 1e6;                         // a shift far beyond the spectrum
    // A tie, which has to round away from zero to 3 and not to the even 2.
    frequency[13] = 2.5 * twoPi / (-0.5 * size); // a shift of exactly 2.5 bins at r = -0.5
    for (int count : { 1, 2, 3, 170, 256 })
    {
        std::vector<int32_t> peaks (static_cast<size_t> (count));
        // Peaks stay between 1 and numBins - 2, never the first or last bin, and may repeat: j = 2
        // and j = 3 both give bin 7.
        for (int j = 0; j < count; ++j)
            peaks[static_cast<size_t> (j)] = 1 + (j * 2 + (j % 3)) % (numBins - 2);
        for (double r : { -0.5, -0.9375, 0.0 })
        {
            std::vector<int32_t> moves (peaks.size());
            std::vector<float> angles (peaks.size());
            std::vector<double> scratch (peaks.size());
            // The 1 << 29 is the marker written for a peak whose shift is not smaller than the
            // number of bins. Scratch needs one double per peak.
            kernels().peakMoves (peaks.data(), count, frequency.data(), offset.data(), r, size, numBins, 1 << 29, scratch.data(),
                                 moves.data(), angles.data());
            for (size_t j = 0; j < peaks.size(); ++j)
            {
                const auto p = static_cast<size_t> (peaks[j]);
                // Turns a frequency change in radians per sample into whole bins: r = -0.5 at a
                // frequency of 0.5 gives -0.5 * 0.5 * 1024 / (2 pi), about -40.7, so the peak
                // moves 41 bins down.
                const double shift = std::round (r * frequency[p] * size / twoPi);
                // The size is tested before the cast, because converting NaN or a value beyond
                // int32_t's range to an integer is undefined.
                ASSERT_EQ (moves[j], std::abs (shift) < numBins ? static_cast<int32_t> (shift) : 1 << 29) << count << " " << j << " r " << r;
                ASSERT_EQ (angles[j], static_cast<float> (offset[p])) << j;
            }
        }
    }
}

// What the engine's decisions and output rest on is the same for every set: each bin's
// result to the bit (the lanes are independent and no set contracts a multiply and an add;
// NaN's payload aside), the sums alike but for their order. Against the baseline set, on bins of every size.
TEST_P (BinKernels, EverySetGivesTheBaselinesBitsForEachBin)
{
    if (GetParam() == 0)
        GTEST_SKIP() << "the baseline set (" << kernels().name << ") would be compared with itself"
                     << (spectral::binmath::runnableKernelCount() == 1 ? "; this processor runs no other set" : "");

    const auto& base = spectral::binmath::runnableKernels (0);
    const auto& wide = kernels();
    auto pairs = argumentPairs();
    // The count leaves a remainder of 1, 3 or 7 for batches of 2, 4 or 8, so the partial last
    // batch is compared as well.
    pairs.resize (300007);
    const auto count = static_cast<int> (pairs.size());
    const auto x = parts (pairs, false);
    const auto y = parts (pairs, true);
    // The same bits, but for NaN's payload, which instruction sets propagate each their own way.
    auto sameBits = [] (const auto& a, const auto& b) {
        if (a.size() != b.size())
            return false;
        // memcmp is stricter than ==, since it also tells -0.0 from 0.0. A differing element
        // passes only if it is NaN on both sides.
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (a[i])) != 0 && ! (isNaN (a[i]) && isNaN (b[i])))
                return false;
        return true;
    };

    // a and c receive the baseline's results, b and d those of the set under test; each pair is
    // compared before its buffers are used again.
    std::vector<float> a (pairs.size()), b (pairs.size()), c (pairs.size()), d (pairs.size());
    base.atan2Of (y.data(), x.data(), a.data(), count);
    wide.atan2Of (y.data(), x.data(), b.data(), count);
    EXPECT_TRUE (sameBits (a, b)) << "atan2";
    base.hypotOf (x.data(), y.data(), a.data(), count);
    wide.hypotOf (x.data(), y.data(), b.data(), count);
    EXPECT_TRUE (sameBits (a, b)) << "hypot";
    base.sinCosOf (x.data(), a.data(), c.data(), count);
    wide.sinCosOf (x.data(), b.data(), d.data(), count);
    EXPECT_TRUE (sameBits (a, b)) << "sin";
    EXPECT_TRUE (sameBits (c, d)) << "cos";

    // Bins as the engine has them: finite, of audio's sizes, with zeros among them.
    uint32_t state = 17u;
    auto value = [&] { return (static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f) * 40.0f; };
    for (int bins : { 513, 1025, 4097, 7 })
    {
        std::vector<Complex> left, right;
        std::vector<float> previous;
        std::vector<double> phase, last, expected;
        for (int k = 0; k < bins; ++k)
        {
            // Every ninth left bin is zero in both parts, and every fifth right bin has no
            // imaginary part, so zeros reach the kernels alone and beside ordinary values.
            left.push_back (k % 9 == 0 ? Complex {} : Complex { value(), value() });
            right.push_back ({ value(), k % 5 == 0 ? 0.0f : value() });
            previous.push_back (std::abs (value()));
            // The factor brings values from ±40 to ±2.8, inside the range of a wrapped phase.
            last.push_back (static_cast<double> (value()) * 0.07);
            expected.push_back (k * twoPi * 256.0 / 1024.0);
        }
        std::vector<float> magnitudeA (left.size()), magnitudeB (left.size());
        // Each set gets its own copy, because the call replaces the previous magnitudes that the
        // flux is measured against.
        auto previousA = previous, previousB = previous;
        const auto sumsA = base.magnitudesOf (left.data(), right.data(), magnitudeA.data(), previousA.data(), bins);
        const auto sumsB = wide.magnitudesOf (left.data(), right.data(), magnitudeB.data(), previousB.data(), bins);
        EXPECT_TRUE (sameBits (magnitudeA, magnitudeB)) << bins;
        EXPECT_TRUE (sameBits (previousA, previousB)) << bins;
        EXPECT_NEAR (sumsA.leftEnergy, sumsB.leftEnergy, 1e-6 * sumsA.leftEnergy);
        EXPECT_NEAR (sumsA.rightEnergy, sumsB.rightEnergy, 1e-6 * sumsA.rightEnergy);
        EXPECT_NEAR (sumsA.flux, sumsB.flux, 1e-6 * sumsA.total);
        EXPECT_NEAR (sumsA.total, sumsB.total, 1e-6 * sumsA.total);

        std::vector<double> phaseA (left.size()), phaseB (left.size());
        base.phasesOf (left.data(), phaseA.data(), bins);
        wide.phasesOf (left.data(), phaseB.data(), bins);
        EXPECT_TRUE (sameBits (phaseA, phaseB)) << bins;

        std::vector<double> frequencyA (left.size()), frequencyB (left.size()), offsetA (last), offsetB (last);
        // Both sets get the baseline's phases, so a difference here can come only from this pass.
        // The same values serve as last phases and, in separate copies, as the offsets updated in
        // place.
        base.advanceBins (phaseA.data(), last.data(), expected.data(), -0.4, 256.0, frequencyA.data(), offsetA.data(), bins);
        wide.advanceBins (phaseA.data(), last.data(), expected.data(), -0.4, 256.0, frequencyB.data(), offsetB.data(), bins);
        EXPECT_TRUE (sameBits (frequencyA, frequencyB)) << bins;
        EXPECT_TRUE (sameBits (offsetA, offsetB)) << bins;

        // The real transform's halves of m = bins - 1 points, both ways.
        const int m = bins - 1;
        std::vector<Complex> splitA (left.size()), splitB (left.size()), joinA (left.size()), joinB (left.size());
        // Two floats for each of the m + 1 bins, so 14 for 7 bins. The tables are filled once and
        // shared, which leaves the split and join passes as the only source of a difference.
        std::vector<float> straight (static_cast<size_t> (2 * (m + 1))), crossed (straight.size());
        spectral::RealTransform::fillTurns (m, straight.data(), crossed.data());
        base.splitHalves (left.data(), straight.data(), crossed.data(), splitA.data(), m);
        wide.splitHalves (left.data(), straight.data(), crossed.data(), splitB.data(), m);
        EXPECT_TRUE (sameBits (splitA, splitB)) << bins;
        base.joinHalves (right.data(), straight.data(), crossed.data(), joinA.data(), m);
        wide.joinHalves (right.data(), straight.data(), crossed.data(), joinB.data(), m);
        joinA.back() = joinB.back() = {}; // z has m points
        EXPECT_TRUE (sameBits (joinA, joinB)) << bins;
    }
}
