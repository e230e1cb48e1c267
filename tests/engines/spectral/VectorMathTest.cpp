// The vectorised per-bin functions of the Modern engine against the standard library: hypot
// bit for bit, atan2, sine and cosine within 4 ULP (measured: see the printed maxima), over
// dense deterministic samples of their inputs including subnormals, zeros, infinities and
// NaN; the frequency pass's floor and wrap against their scalar expressions; the rounding of
// the shifts against std::round.
#include "engines/spectral/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using spectral::Complex;

// Copying the bytes reinterprets the pattern without breaking the aliasing rules, which a pointer
// cast would do.
float fromBits (uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

/** Distance in representable floats; NaN against NaN is 0, NaN against a number is huge. */
int64_t ulpDistance (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<int32_t>::max();
    // Maps float bits to integers in numeric order. Negative floats count upwards in bits as they
    // fall in value, so they are mirrored: -0.0 maps to 0 like +0.0, and the smallest negative
    // subnormal to -1, which puts it 2 away from the smallest positive one. The 64-bit result
    // keeps the difference of two extremes from overflowing.
    auto ordered = [] (float f) {
        int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? static_cast<int64_t> (std::numeric_limits<int32_t>::min()) - i : static_cast<int64_t> (i);
    };
    return std::abs (ordered (a) - ordered (b));
}

// A linear congruential step modulo 2^32, relying on unsigned wrap-around. Multiplier and
// increment are both odd, so the lowest bit simply alternates; callers that need well-mixed values
// shift the low bits away.
uint32_t nextRandom (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Holds the edges of the float format: both zeros, the smallest subnormal, the smallest normal and
// the subnormal just below it, the largest finite values, infinities and NaN of either sign.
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
    // The counter is 64 bits wide because a 32-bit one would wrap before reaching 2^32 and loop
    // forever. The stride gives about 4.2 million pairs, NaN patterns among them.
    for (uint64_t b = 0; b < (1ull << 32); b += 1021)
        pairs.push_back ({ fromBits (static_cast<uint32_t> (b)), fromBits (nextRandom (state)) });
    for (int i = 0; i < 2000000; ++i)
    {
        // The mask keeps sign and mantissa and the OR fixes the exponent, giving a magnitude in
        // [0.5, 1); ldexp then scales it by 2^-100 to 2^99, so x is finite, normal and never zero.
        const float x = fromBits ((nextRandom (state) & 0x807fffffu) | 0x3f000000u) * std::ldexp (1.0f, static_cast<int> (nextRandom (state) % 200) - 100);
        // 24 random bits over 2^24 are exact in a float and lie in [0, 1). Scaled by 2^-3 to 2^3,
        // the ratio stays below 8, so neither component dwarfs the other by exponent alone, as it
        // mostly does with random bit patterns.
        const float ratio = std::ldexp (static_cast<float> (nextRandom (state) >> 8) / 16777216.0f, static_cast<int> (nextRandom (state) % 7) - 3);
        // Each iteration draws five numbers, an odd count, so this lowest bit flips every time and
        // the sign of y relative to x alternates.
        const float y = (nextRandom (state) & 1u) != 0 ? x * ratio : -x * ratio;
        pairs.push_back ({ x, y });
    }
    // Both loops cover all 16 values, so each pair appears in both orders and each value also
    // meets itself: 256 pairs.
    for (float x : specials())
        for (float y : specials())
            pairs.push_back ({ x, y });
    return pairs;
}

TEST (VectorMath, HypotEqualsTheStandardLibraryBitForBit)
{
    const auto pairs = argumentPairs();
    std::vector<float> out (pairs.size());
    spectral::vecmath::hypotOf (pairs.data(), out.data(), static_cast<int> (pairs.size()));

    size_t mismatches = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const float expected = std::hypot (pairs[i].re, pairs[i].im);
        // Comparing bytes tells -0.0 from +0.0, which == would not. NaN needs its own branch,
        // since its sign and payload may differ between implementations.
        const bool same = std::isnan (expected) ? std::isnan (out[i]) : std::memcmp (&expected, &out[i], sizeof (float)) == 0;
        // The increment sits behind the short circuit, so every mismatch is counted but only the
        // first five are printed; with millions of pairs a systematic error would otherwise flood
        // the log.
        if (! same && mismatches++ < 5)
            ADD_FAILURE() << "hypot (" << pairs[i].re << ", " << pairs[i].im << ") = " << out[i] << ", expected " << expected;
    }
    EXPECT_EQ (mismatches, 0u) << "of " << pairs.size();
}

TEST (VectorMath, Atan2IsWithinFourUlpOfTheStandardLibrary)
{
    const auto pairs = argumentPairs();
    std::vector<double> out (pairs.size());
    spectral::vecmath::atan2Of (pairs.data(), out.data(), static_cast<int> (pairs.size()));

    int64_t worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // The imaginary part goes first, as atan2 takes y before x.
        const float expected = std::atan2 (pairs[i].im, pairs[i].re);
        const auto got = static_cast<float> (out[i]);
        if (! std::isnan (out[i]))
        {
            // The output array is double, yet each element must hold a value that a float
            // represents exactly; otherwise the narrowing above would hide extra digits. NaN is
            // left out because it never equals itself.
            ASSERT_EQ (static_cast<double> (got), out[i]) << "not a float";
        }
        const auto d = ulpDistance (got, expected);
        differing += d != 0 ? 1 : 0;
        // Only a new maximum is reported, and only when it exceeds 4, so repeated errors of the
        // same size print once.
        if (d > worst)
        {
            worst = d;
            if (d > 4)
                ADD_FAILURE() << "atan2 (" << pairs[i].im << ", " << pairs[i].re << ") = " << got << ", expected " << expected;
        }
        // `ulpDistance` puts +0.0 and -0.0 at distance 0, so a wrong sign on a zero result would
        // pass without this separate check.
        if (expected == 0.0f || std::isinf (pairs[i].re) || std::isinf (pairs[i].im))
        {
            EXPECT_EQ (std::signbit (got), std::signbit (expected)) << pairs[i].im << ", " << pairs[i].re;
        }
    }
    std::printf ("[ vecmath ] atan2: max %lld ULP, %zu of %zu differ from the library\n",
                 static_cast<long long> (worst), differing, pairs.size());
    EXPECT_LE (worst, 4);
}

// The engine's phases are the correctly rounded single-precision arc tangent: the float
// nearest to the double-precision result, to the bit (signs of zero included), so they are
// the same phases whatever the platform's atan2f does with its last bit.
TEST (VectorMath, Atan2IsTheCorrectlyRoundedArcTangentBitForBit)
{
    const auto pairs = argumentPairs();
    std::vector<double> out (pairs.size());
    spectral::vecmath::atan2Of (pairs.data(), out.data(), static_cast<int> (pairs.size()));

    size_t mismatches = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const float got = static_cast<float> (out[i]);
        // The operands widen to double exactly, so the arc tangent is computed in double and
        // rounded to float once, here.
        const float expected = static_cast<float> (std::atan2 (static_cast<double> (pairs[i].im), static_cast<double> (pairs[i].re)));
        // Skips only when both are NaN. If just one is, the byte comparison below fails as it
        // should.
        if (std::isnan (got) && std::isnan (expected))
            continue;
        if (std::memcmp (&got, &expected, sizeof got) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "atan2 (" << pairs[i].im << ", " << pairs[i].re << ") = " << got << ", expected " << expected;
    }
    EXPECT_EQ (mismatches, 0u);
}

TEST (VectorMath, SineAndCosineAreWithinFourUlpOverTheEngineRange)
{
    std::vector<float> angles;
    const uint32_t piBits = 0x40490fdbu; // the float nearest pi, just above it
    // Stepping through bit patterns spaces the samples by exponent rather than evenly: tiny and
    // subnormal angles get as many points per octave as those near pi.
    for (uint32_t b = 0; b <= piBits; b += 251)
    {
        angles.push_back (fromBits (b));
        angles.push_back (-fromBits (b));
    }
    // The last 4097 floats down to -pi are taken without gaps. The sine nearly vanishes there, so
    // a small absolute error in reducing the angle becomes many ULP.
    for (uint32_t b = piBits - 4096; b <= piBits; ++b)
        angles.push_back (-fromBits (b));
    // Zeros of both signs and the floats nearest to the odd multiples of pi/4 and to pi/2, where a
    // range reduction would typically change octant or quadrant.
    for (float f : { 0.0f, -0.0f, 1.5707964f, -1.5707964f, 0.7853982f, 2.3561945f, -2.3561945f })
        angles.push_back (f);

    std::vector<float> sines (angles.size()), cosines (angles.size());
    spectral::vecmath::sinCosOf (angles.data(), sines.data(), cosines.data(), static_cast<int> (angles.size()));

    int64_t worstSin = 0, worstCos = 0;
    for (size_t i = 0; i < angles.size(); ++i)
    {
        worstSin = std::max (worstSin, ulpDistance (sines[i], std::sin (angles[i])));
        worstCos = std::max (worstCos, ulpDistance (cosines[i], std::cos (angles[i])));
        // The ULP distance does not separate the two zeros, and the sine of -0.0 must stay -0.0.
        if (angles[i] == 0.0f)
        {
            EXPECT_EQ (std::signbit (sines[i]), std::signbit (angles[i]));
        }
    }
    std::printf ("[ vecmath ] sin: max %lld ULP, cos: max %lld ULP over %zu angles in [-pi, pi]\n",
                 static_cast<long long> (worstSin), static_cast<long long> (worstCos), angles.size());
    EXPECT_LE (worstSin, 4);
    EXPECT_LE (worstCos, 4);
}

TEST (VectorMath, FloorIsExactForEveryKindOfDouble)
{
    // 0.49999999999999994 is the largest double below 0.5, and 4503599627370495.5 is the largest
    // with a fractional part: from 2^52 upwards every double is an integer, so a floor that goes
    // through an integer-sized bias must leave those alone.
    const double cases[] = { 0.0, -0.0, 0.5, -0.5, 2.5, -2.5, 3.0, -3.0, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0, -1e300, 1e-310,
                             -1e-310, HUGE_VAL, -HUGE_VAL };
    for (double x : cases)
        EXPECT_EQ (spectral::vecmath::floorOf (x), std::floor (x)) << x;
    EXPECT_TRUE (std::isnan (spectral::vecmath::floorOf (std::nan (""))));
    // The loop's == accepts either zero, so the sign of floor (-0.0) is checked on its own.
    EXPECT_TRUE (std::signbit (spectral::vecmath::floorOf (-0.0)));

    uint32_t state = 99u;
    for (int i = 0; i < 100000; ++i)
    {
        // The first factor lies in [-32768, 32768) in steps of 2^-16, the second in 2^-30 to 2^29.
        // Results thus run from tiny fractions up to about 2^44, with both signs.
        const double x = (static_cast<double> (nextRandom (state)) - 2147483648.0) / 65536.0 * std::ldexp (1.0, static_cast<int> (nextRandom (state) % 60) - 30);
        ASSERT_EQ (spectral::vecmath::floorOf (x), std::floor (x)) << x;
    }
}

TEST (VectorMath, RoundingEqualsTheStandardLibraryBitForBit)
{
    // Halves go away from zero, the sign of a zero result is kept, and what is already an
    // integer (or not a number) passes unchanged.
    const double cases[] = { 0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0, -1e300, 1e-310,
                             -1e-310, HUGE_VAL, -HUGE_VAL };
    // Comparing bits catches a lost zero sign: -0.3 must round to -0.0. The case
    // 0.49999999999999994 catches floor (x + 0.5), where the addition itself rounds up to 1.0 and
    // the result would be 1 instead of 0.
    auto bits = [] (double x) {
        uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };
    for (double x : cases)
        EXPECT_EQ (bits (spectral::vecmath::roundHalfAway (x)), bits (std::round (x))) << x;
    EXPECT_TRUE (std::isnan (spectral::vecmath::roundHalfAway (std::nan (""))));

    uint32_t state = 7u;
    for (int i = 0; i < 100000; ++i)
    {
        // Exponents run from -40 to 19, lower than in the floor test, so many inputs round to a
        // signed zero.
        const double x = (static_cast<double> (nextRandom (state)) - 2147483648.0) / 65536.0 * std::ldexp (1.0, static_cast<int> (nextRandom (state) % 60) - 40);
        ASSERT_EQ (bits (spectral::vecmath::roundHalfAway (x)), bits (std::round (x))) << x;
    }
}

TEST (VectorMath, FrequencyPassEqualsItsScalarExpressions)
{
    constexpr double pi = 3.141592653589793, twoPi = 2.0 * pi;
    constexpr std::size_t count = 1025;
    const double hop = 512.0;
    std::vector<double> phase (count), previous (count), expected (count), frequency (count), offset (count), offsetIn (count);
    uint32_t state = 7u;
    auto uniform = [&state] (double lo, double hi) { return lo + (hi - lo) * static_cast<double> (nextRandom (state)) / 4294967296.0; };
    for (std::size_t k = 0; k < count; ++k)
    {
        // Rounded to float and widened again, because the phases from `atan2Of` are doubles that
        // hold float values.
        phase[k] = static_cast<double> (static_cast<float> (uniform (-pi, pi)));
        // Every 17th bin starts from the negated phase, so the raw difference is twice the phase
        // and may approach a full turn either way, which forces the wrap.
        previous[k] = k % 17 == 0 ? -phase[k] : static_cast<double> (static_cast<float> (uniform (-pi, pi)));
        // The phase a bin's centre frequency gains over one hop: with hop 512 and size 2048 that
        // is k * pi / 2, so high bins need hundreds of turns removed.
        expected[k] = static_cast<double> (k) * twoPi * hop / 2048.0;
        // Every fifth offset sits exactly on pi, the edge of the wrap interval. `offsetIn` keeps
        // the starting values because the pass updates `offset` in place.
        offset[k] = offsetIn[k] = k % 5 == 0 ? pi : uniform (-pi, pi);
    }
    const double r = -0.37;
    spectral::vecmath::advanceBins (phase.data(), previous.data(), expected.data(), r, hop, frequency.data(), offset.data(), static_cast<int> (count));

    for (std::size_t k = 0; k < count; ++k)
    {
        double d = phase[k] - previous[k] - expected[k];
        // Brings the deviation into [-pi, pi). For k = 4, `expected` is 6.283; with a phase
        // difference of 0.1, d is -6.183, the floor gives -1 and d becomes 0.1. The frequency is
        // then (0.1 + 6.283) / 512 = 0.01247 radians per sample.
        d = d - twoPi * std::floor ((d + pi) / twoPi);
        const double f = (d + expected[k]) / hop;
        const double q = r * f * hop + offsetIn[k];
        // Exact equality holds only while both sides use the same operations in the same order;
        // even an algebraically equal rearrangement may round differently.
        ASSERT_EQ (frequency[k], f) << k;
        ASSERT_EQ (offset[k], q - twoPi * std::floor ((q + pi) / twoPi)) << k;
    }
}
} // namespace

TEST (VectorMath, MagnitudePassEqualsItsScalarExpressions)
{
    // An odd count, so the tail after the four-bin steps is covered too; zeros, a NaN bin and
    // falling magnitudes exercise the max (rise, 0) of the flux.
    constexpr std::size_t count = 1025;
    std::vector<Complex> left (count), right (count);
    std::vector<float> previous (count), magnitude (count);
    uint32_t state = 31u;
    auto uniform = [&state] (float lo, float hi) { return lo + (hi - lo) * static_cast<float> (nextRandom (state) >> 8) / 16777216.0f; };
    for (std::size_t k = 0; k < count; ++k)
    {
        left[k] = { uniform (-40.0f, 40.0f), k % 7 == 0 ? -0.0f : uniform (-40.0f, 40.0f) };
        right[k] = { k % 11 == 0 ? 0.0f : uniform (-3.0f, 3.0f), uniform (-3.0f, 3.0f) };
        previous[k] = k % 3 == 0 ? 0.0f : uniform (0.0f, 80.0f);
    }
    right[500] = { std::numeric_limits<float>::quiet_NaN(), 1.0f };
    // The call replaces `previous` with the new magnitudes, so the expected sums need this copy of
    // what it held before.
    const auto previousIn = previous;

    const auto sums = spectral::vecmath::magnitudesOf (left.data(), right.data(), magnitude.data(), previous.data(), static_cast<int> (count));

    double leftEnergy = 0.0, rightEnergy = 0.0, flux = 0.0, total = 0.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        const float m = std::hypot (left[k].re, left[k].im) + std::hypot (right[k].re, right[k].im);
        // Squares and their sum are formed in single precision and widened only for accumulation.
        // Widening earlier would give other last digits than the exact comparison allows.
        leftEnergy += static_cast<double> (left[k].im * left[k].im + left[k].re * left[k].re);
        rightEnergy += static_cast<double> (right[k].im * right[k].im + right[k].re * right[k].re);
        if (k < 500) // the NaN bin ends the comparable part of the flux
            flux += static_cast<double> (std::max (m - previousIn[k], 0.0f));
        total += static_cast<double> (previousIn[k]);
        // Bin 500 has a NaN magnitude, which is checked by isnan after the loop instead of by
        // bytes.
        if (k != 500)
        {
            ASSERT_EQ (std::memcmp (&magnitude[k], &m, sizeof m), 0) << k;
            ASSERT_EQ (std::memcmp (&previous[k], &m, sizeof m), 0) << k;
        }
    }
    EXPECT_TRUE (std::isnan (magnitude[500]));
    // The NaN survives the maximum because std::max (a, b) returns a when the comparison a < b is
    // false, as it is for NaN. A maximum with swapped operands would turn the bin into 0 and hide
    // it.
    EXPECT_TRUE (std::isnan (sums.flux));
    // The NaN sits in the right channel, so the left energy stays finite and exact; so does
    // `total`, which adds up the old magnitudes only.
    EXPECT_EQ (sums.leftEnergy, leftEnergy);
    EXPECT_TRUE (std::isnan (sums.rightEnergy));
    EXPECT_EQ (sums.total, total);

    // Without the NaN bin every sum matches exactly.
    right[500] = { 2.0f, 1.0f };
    // The first call left its own magnitudes here, including the NaN, so the input must be
    // restored. `leftEnergy` and `total` are reused below since their inputs have not changed.
    previous = previousIn;
    const auto clean = spectral::vecmath::magnitudesOf (left.data(), right.data(), magnitude.data(), previous.data(), static_cast<int> (count));
    rightEnergy = 0.0;
    flux = 0.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        const float m = std::hypot (left[k].re, left[k].im) + std::hypot (right[k].re, right[k].im);
        rightEnergy += static_cast<double> (right[k].im * right[k].im + right[k].re * right[k].re);
        flux += static_cast<double> (std::max (m - previousIn[k], 0.0f));
    }
    EXPECT_EQ (clean.rightEnergy, rightEnergy);
    EXPECT_EQ (clean.flux, flux);
    EXPECT_EQ (clean.leftEnergy, leftEnergy);
    EXPECT_EQ (clean.total, total);
}

TEST (VectorMath, RotateAddEqualsItsScalarExpressions)
{
    // Odd count for the tail; targets that already hold values, as where regions overlap.
    constexpr std::size_t count = 37;
    std::vector<Complex> in (count), out (count), expected (count);
    uint32_t state = 5u;
    // 24 random bits over 2^23, less 1: an exact float in [-1, 1).
    auto uniform = [&state] { return static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f; };
    for (std::size_t k = 0; k < count; ++k)
    {
        in[k] = { uniform(), k == 3 ? -0.0f : uniform() };
        out[k] = expected[k] = { k % 2 == 0 ? uniform() : 0.0f, k % 3 == 0 ? -0.0f : uniform() };
    }
    // A unit rotation, as 0.64 + 0.36 = 1. An input of (0.5, 0.25) adds -0.4 - 0.15 = -0.55 to the
    // real part and -0.2 + 0.3 = 0.1 to the imaginary part.
    const float c = -0.8f, s = 0.6f;
    spectral::vecmath::rotateAdd (in.data(), out.data(), c, s, static_cast<int> (count));
    for (std::size_t k = 0; k < count; ++k)
    {
        expected[k].re += c * in[k].re - s * in[k].im;
        expected[k].im += c * in[k].im + s * in[k].re;
        // The byte comparison also catches a zero whose sign differs from the scalar result.
        ASSERT_EQ (std::memcmp (&out[k], &expected[k], sizeof (Complex)), 0) << k;
    }
}

TEST (VectorMath, RotateAddPairEqualsTheScalarExpressionsInBothChannels)
{
    // Short runs of every parity, as regions are; the bins after a run must stay untouched.
    uint32_t state = 11u;
    auto uniform = [&state] { return static_cast<float> (nextRandom (state) >> 8) / 8388608.0f - 1.0f; };
    const float c = 0.28f, s = -0.96f;
    for (int count = 0; count <= 9; ++count)
    {
        // Three bins beyond the run act as guards. They are filled like the others but never
        // rotated in `expected`, so a write past `count` shows up; at count 0 nothing at all may
        // change.
        const std::size_t length = static_cast<std::size_t> (count) + 3;
        std::vector<Complex> in[2], out[2], expected[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            for (std::size_t k = 0; k < length; ++k)
            {
                in[ch].push_back ({ uniform(), k == 1 ? -0.0f : uniform() });
                out[ch].push_back ({ k % 2 == 0 ? uniform() : -0.0f, uniform() });
            }
            // Copied before the call, since the targets are accumulated into in place.
            expected[ch] = out[ch];
            for (std::size_t k = 0; k < static_cast<std::size_t> (count); ++k)
            {
                expected[ch][k].re += c * in[ch][k].re - s * in[ch][k].im;
                expected[ch][k].im += c * in[ch][k].im + s * in[ch][k].re;
            }
        }
        spectral::vecmath::rotateAddPair (in[0].data(), in[1].data(), out[0].data(), out[1].data(), c, s, count);
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t k = 0; k < length; ++k)
                ASSERT_EQ (std::memcmp (&out[ch][k], &expected[ch][k], sizeof (Complex)), 0) << "count " << count << " channel " << ch << " bin " << k;
    }
}

TEST (VectorMath, AvxArcTangentsMatchForEveryCount)
{
    // The wide path works in steps of sixteen bins with a step of eight and the narrow code
    // after it: every split of a count must give the same phases and write no further.
    const auto all = argumentPairs();
    // The counts cover the splits: 7 is all narrow code, 15 is 8 + 7, 24 is 16 + 8, 513 is 32 x 16
    // + 1, and 1031 is 64 x 16 + 7.
    for (int count : { 1, 7, 8, 15, 16, 24, 40, 513, 1031 })
    {
        std::vector<Complex> pairs (all.begin() + 3, all.begin() + 3 + count);
        // Sixteen extra slots hold 7.0 as a guard, and the comparison runs over them too, so a
        // path that writes past `count` differs from one that does not.
        std::vector<double> narrow (pairs.size() + 16, 7.0), wide (pairs.size() + 16, 7.0);
        // The switch stays in force for the calls that follow it, so each run sets it first and
        // the test ends with the wide path allowed again.
        spectral::vecmath::allowWide (false);
        spectral::vecmath::atan2Of (pairs.data(), narrow.data(), count);
        spectral::vecmath::allowWide (true);
        spectral::vecmath::atan2Of (pairs.data(), wide.data(), count);
        for (size_t i = 0; i < wide.size(); ++i)
        {
            if (! (std::isnan (narrow[i]) && std::isnan (wide[i])))
            {
                ASSERT_EQ (std::memcmp (&narrow[i], &wide[i], sizeof (double)), 0) << "count " << count << " bin " << i;
            }
        }
        EXPECT_EQ (wide.back(), 7.0);
    }
}

TEST (VectorMath, AvxPathsEqualTheSse2PathsBitForBit)
{
    // Where the processor has no AVX both runs take SSE2 and the test is trivially met.
    const auto pairs = argumentPairs();
    const int count = static_cast<int> (pairs.size());
    std::vector<double> narrow (pairs.size()), wide (pairs.size());
    spectral::vecmath::allowWide (false);
    spectral::vecmath::atan2Of (pairs.data(), narrow.data(), count);
    spectral::vecmath::allowWide (true);
    spectral::vecmath::atan2Of (pairs.data(), wide.data(), count);
    for (size_t i = 0; i < pairs.size(); ++i) // a NaN's sign and payload carry no meaning
    {
        if (! (std::isnan (narrow[i]) && std::isnan (wide[i])))
        {
            ASSERT_EQ (std::memcmp (&narrow[i], &wide[i], sizeof (double)), 0) << pairs[i].im << ", " << pairs[i].re;
        }
    }

    // The frequency pass on phases taken from the pairs, with odd offsets and infinities.
    const int bins = 4099;
    std::vector<double> previous (bins), expected (bins), offsetNarrow (bins), offsetWide (bins), fNarrow (bins), fWide (bins);
    for (int k = 0; k < bins; ++k)
    {
        // The same phases shifted by seven bins serve as the previous frame, so differences vary
        // from bin to bin and a NaN phase can reach either operand.
        previous[static_cast<size_t> (k)] = narrow[static_cast<size_t> (k + 7)];
        expected[static_cast<size_t> (k)] = k * 6.283185307179586 * 512.0 / 2048.0;
        // The pass overwrites its offsets, so each run gets its own copy of the same start values;
        // with a shared array the second run would continue from the first.
        offsetNarrow[static_cast<size_t> (k)] = offsetWide[static_cast<size_t> (k)] = k % 9 == 0 ? 3.141592653589793 : narrow[static_cast<size_t> (k + 3)];
    }
    spectral::vecmath::allowWide (false);
    spectral::vecmath::advanceBins (narrow.data(), previous.data(), expected.data(), -0.61, 512.0, fNarrow.data(), offsetNarrow.data(), bins);
    spectral::vecmath::allowWide (true);
    spectral::vecmath::advanceBins (narrow.data(), previous.data(), expected.data(), -0.61, 512.0, fWide.data(), offsetWide.data(), bins);
    for (size_t k = 0; k < static_cast<size_t> (bins); ++k)
    {
        if (! (std::isnan (fNarrow[k]) && std::isnan (fWide[k])))
        {
            ASSERT_EQ (std::memcmp (&fNarrow[k], &fWide[k], sizeof (double)), 0) << k;
        }
        // The offsets are compared as well as the frequencies, because they go through a second
        // wrap that could differ on its own.
        if (! (std::isnan (offsetNarrow[k]) && std::isnan (offsetWide[k])))
        {
            ASSERT_EQ (std::memcmp (&offsetNarrow[k], &offsetWide[k], sizeof (double)), 0) << k;
        }
    }
}
