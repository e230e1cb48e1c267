#include "BinMath.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <type_traits>

namespace spectral::binmath
{
namespace
{
using Floats = xsimd::batch<float>;
using Doubles = xsimd::batch<double>;
using Bins = xsimd::batch<std::complex<float>>;
constexpr int lanes = static_cast<int> (Floats::size);
constexpr int doubleLanes = static_cast<int> (Doubles::size);

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

Bins loadBins (const Complex* p) noexcept { return Bins::load_unaligned (reinterpret_cast<const std::complex<float>*> (p)); }
void storeBins (Complex* p, const Bins& b) noexcept { b.store_unaligned (reinterpret_cast<std::complex<float>*> (p)); }

/** xsimd's arc tangent, with the two cases its quotient y / x cannot express: both parts zero
    (0 or pi, signed like y) and both infinite (pi/4 or 3 pi/4, signed like y). */
Floats arcTangent (const Floats& y, const Floats& x) noexcept
{
    const Floats angle = xsimd::atan2 (y, x);
    const auto zeros = (x == Floats (0.0f)) && (y == Floats (0.0f));
    const auto infinities = xsimd::isinf (x) && xsimd::isinf (y);
    if (! xsimd::any (zeros || infinities))
        return angle;

    const auto leftHalf = xsimd::copysign (Floats (1.0f), x) < Floats (0.0f); // x negative, -0 included
    const Floats onAxis = xsimd::select (leftHalf, Floats (static_cast<float> (pi)), Floats (0.0f));
    const Floats diagonal = xsimd::select (leftHalf, Floats (static_cast<float> (0.75 * pi)), Floats (static_cast<float> (0.25 * pi)));
    const Floats special = xsimd::copysign (xsimd::select (zeros, onAxis, diagonal), y);
    return xsimd::select (zeros || infinities, special, angle);
}

/** sqrt (x x + y y) in floats, which is within about one unit in the last place while the sum
    of squares stays inside the normal float range; outside it (overflow, underflow, infinite
    or NaN parts) the lanes are taken again in double precision. Exact zeros need no help. */
Floats hypotenuse (const Floats& x, const Floats& y) noexcept
{
    const Floats squares = x * x + y * y;
    const Floats root = xsimd::sqrt (squares);
    const auto safe = (squares >= Floats (0x1p-100f) && squares < Floats (0x1p100f)) || ((x == Floats (0.0f)) && (y == Floats (0.0f)));
    if (xsimd::all (safe))
        return root;

    alignas (64) float xs[lanes], ys[lanes], out[lanes];
    x.store_aligned (xs);
    y.store_aligned (ys);
    root.store_aligned (out);
    for (int l = 0; l < lanes; ++l)
        out[l] = static_cast<float> (std::hypot (static_cast<double> (xs[l]), static_cast<double> (ys[l])));
    return Floats::load_aligned (out);
}

/** The floor of doubles, exactly: |y| rounded to an integer by adding and taking away 2^52,
    the sign put back, one taken off where that rounded up. From 2^52 up (and for infinities
    and NaN) y is integral already and passes unchanged. xsimd's own floor goes through a
    64-bit integer conversion that SSE2 lacks, one lane at a time, at six times the cost. */
Doubles floorOf (const Doubles& y) noexcept
{
    const Doubles twoTo52 (4503599627370496.0);
    const Doubles magnitude = xsimd::abs (y);
    Doubles t = xsimd::copysign ((magnitude + twoTo52) - twoTo52, y);
    t = xsimd::select (t > y, t - Doubles (1.0), t);
    return xsimd::select (magnitude < twoTo52, t, y);
}

/** x - 2 pi floor ((x + pi) / 2 pi). A true division: a product with 1 / 2 pi would round
    exact multiples of 2 pi (the phase deviations of silent bins are such) to either side. */
Doubles wrap (const Doubles& x) noexcept
{
    return x - Doubles (twoPi) * floorOf ((x + Doubles (pi)) / Doubles (twoPi));
}

/** Calls body (first, full) for every batch of bins in turn: with full = true on the whole
    batches, then once with full = false on the last, partial one (at first, count - first
    bins), which the body reads and writes through zero-padded copies. */
template <typename Body>
void inBatches (int count, Body&& body) noexcept
{
    int k = 0;
    for (; k + lanes <= count; k += lanes)
        body (k, std::true_type {});
    if (k < count)
        body (k, std::false_type {});
}

template <typename T>
struct Padded
{
    alignas (64) T values[lanes] {};
};
} // namespace

void atan2Of (const float* y, const float* x, float* out, int count) noexcept
{
    inBatches (count, [&] (int k, auto full) {
        if constexpr (full)
        {
            arcTangent (Floats::load_unaligned (y + k), Floats::load_unaligned (x + k)).store_unaligned (out + k);
        }
        else
        {
            const int n = count - k;
            Padded<float> ys, xs, result;
            std::copy (y + k, y + count, ys.values);
            std::copy (x + k, x + count, xs.values);
            arcTangent (Floats::load_aligned (ys.values), Floats::load_aligned (xs.values)).store_aligned (result.values);
            std::copy (result.values, result.values + n, out + k);
        }
    });
}

void phasesOf (const Complex* bins, double* phases, int count) noexcept
{
    inBatches (count, [&] (int k, auto full) {
        const int n = full ? lanes : count - k;
        Padded<Complex> in;
        if constexpr (! full)
            std::copy (bins + k, bins + count, in.values);
        const Bins b = loadBins (full ? bins + k : in.values);
        alignas (64) float angles[lanes];
        arcTangent (b.imag(), b.real()).store_aligned (angles);
        for (int l = 0; l < n; ++l)
            phases[k + l] = static_cast<double> (angles[l]);
    });
}

void hypotOf (const float* x, const float* y, float* out, int count) noexcept
{
    inBatches (count, [&] (int k, auto full) {
        if constexpr (full)
        {
            hypotenuse (Floats::load_unaligned (x + k), Floats::load_unaligned (y + k)).store_unaligned (out + k);
        }
        else
        {
            Padded<float> xs, ys, result;
            std::copy (x + k, x + count, xs.values);
            std::copy (y + k, y + count, ys.values);
            hypotenuse (Floats::load_aligned (xs.values), Floats::load_aligned (ys.values)).store_aligned (result.values);
            std::copy (result.values, result.values + (count - k), out + k);
        }
    });
}

void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept
{
    inBatches (count, [&] (int k, auto full) {
        if constexpr (full)
        {
            const auto sc = xsimd::sincos (Floats::load_unaligned (angles + k));
            sc.first.store_unaligned (sines + k);
            sc.second.store_unaligned (cosines + k);
        }
        else
        {
            Padded<float> a, s, c;
            std::copy (angles + k, angles + count, a.values);
            const auto sc = xsimd::sincos (Floats::load_aligned (a.values));
            sc.first.store_aligned (s.values);
            sc.second.store_aligned (c.values);
            std::copy (s.values, s.values + (count - k), sines + k);
            std::copy (c.values, c.values + (count - k), cosines + k);
        }
    });
}

namespace
{
Floats magnitudesAt (const Bins& a, const Bins& b) noexcept
{
    return hypotenuse (a.real(), a.imag()) + hypotenuse (b.real(), b.imag());
}

Floats energyOf (const Bins& a) noexcept { return a.imag() * a.imag() + a.real() * a.real(); }
} // namespace

BinSums magnitudesOf (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept
{
    Floats leftEnergy (0.0f), rightEnergy (0.0f), flux (0.0f), total (0.0f);
    auto accumulate = [&] (const Bins& a, const Bins& b, const Floats& p) {
        const Floats m = magnitudesAt (a, b);
        leftEnergy += energyOf (a);
        rightEnergy += energyOf (b);
        flux += xsimd::max (m - p, Floats (0.0f));
        total += p;
        return m;
    };

    inBatches (count, [&] (int k, auto full) {
        if constexpr (full)
        {
            const Floats m = accumulate (loadBins (left + k), loadBins (right + k), Floats::load_unaligned (previous + k));
            m.store_unaligned (magnitude + k);
            m.store_unaligned (previous + k);
        }
        else
        {
            // Zero bins and zero previous magnitudes add nothing to the sums.
            Padded<Complex> l, r;
            Padded<float> before, now;
            std::copy (left + k, left + count, l.values);
            std::copy (right + k, right + count, r.values);
            std::copy (previous + k, previous + count, before.values);
            accumulate (loadBins (l.values), loadBins (r.values), Floats::load_aligned (before.values)).store_aligned (now.values);
            std::copy (now.values, now.values + (count - k), magnitude + k);
            std::copy (now.values, now.values + (count - k), previous + k);
        }
    });

    return { static_cast<double> (xsimd::hadd (leftEnergy)), static_cast<double> (xsimd::hadd (rightEnergy)),
             static_cast<double> (xsimd::hadd (flux)), static_cast<double> (xsimd::hadd (total)) };
}

void magnitudesOnly (const Complex* left, const Complex* right, float* magnitude, int count) noexcept
{
    inBatches (count, [&] (int k, auto full) {
        if constexpr (full)
        {
            magnitudesAt (loadBins (left + k), loadBins (right + k)).store_unaligned (magnitude + k);
        }
        else
        {
            Padded<Complex> l, r;
            Padded<float> now;
            std::copy (left + k, left + count, l.values);
            std::copy (right + k, right + count, r.values);
            magnitudesAt (loadBins (l.values), loadBins (r.values)).store_aligned (now.values);
            std::copy (now.values, now.values + (count - k), magnitude + k);
        }
    });
}

double floorOf (double x) noexcept { return floorOf (Doubles (x)).get (0); }

void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept
{
    // The hop is a power of two: dividing by it is multiplying by its exact reciprocal.
    const Doubles rr (r), hh (hop), perHop (1.0 / hop);
    auto step = [&] (const Doubles& ph, const Doubles& pr, const Doubles& ex, const Doubles& offset, Doubles& frequency) {
        const Doubles d = wrap (ph - pr - ex);
        frequency = (d + ex) * perHop;
        return wrap (rr * frequency * hh + offset);
    };

    int k = 0;
    for (; k + doubleLanes <= count; k += doubleLanes)
    {
        Doubles frequency;
        const Doubles offset = step (Doubles::load_unaligned (phase + k), Doubles::load_unaligned (previous + k),
                                     Doubles::load_unaligned (expected + k), Doubles::load_unaligned (phaseOffset + k), frequency);
        frequency.store_unaligned (binFrequency + k);
        offset.store_unaligned (phaseOffset + k);
    }
    for (; k < count; ++k)
    {
        Doubles frequency;
        const Doubles offset = step (Doubles (phase[k]), Doubles (previous[k]), Doubles (expected[k]), Doubles (phaseOffset[k]), frequency);
        binFrequency[k] = frequency.get (0);
        phaseOffset[k] = offset.get (0);
    }
}

void rotateAddPairLong (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept
{
    const Floats cc (c), ss (s);
    auto rotated = [&] (const Bins& x, const Bins& into) {
        return Bins (into.real() + (cc * x.real() - ss * x.imag()), into.imag() + (cc * x.imag() + ss * x.real()));
    };

    int k = 0;
    for (; k + lanes <= count; k += lanes)
    {
        storeBins (outL + k, rotated (loadBins (inL + k), loadBins (outL + k)));
        storeBins (outR + k, rotated (loadBins (inR + k), loadBins (outR + k)));
    }
    rotateAddPair (inL + k, inR + k, outL + k, outR + k, c, s, count - k);
}
} // namespace spectral::binmath
