// The per-bin passes of BinKernels for one instruction set, as a template on xsimd's
// architecture tag: included by one source file per set (and nowhere else), each compiled for
// its set and instantiating ArchKernels for it alone. The template is local to that file (an
// unnamed namespace), so no set's code can stand in for another set's at link time; it calls
// no library templates for the same reason (the symbol check in the tests holds the wide
// set's object to that).
#pragma once

#include "BinKernels.h"
#include "engines/MathConstants.h"

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarnwick
{
namespace spectral::binmath
{
namespace
{
template <class Arch>
struct ArchKernels
{
    using Floats = xsimd::batch<float, Arch>;
    using Doubles = xsimd::batch<double, Arch>;
    using Bins = xsimd::batch<std::complex<float>, Arch>;
    static constexpr std::size_t width = Floats::size; // lanes, as an array bound
    static constexpr int lanes = static_cast<int> (width);
    static constexpr int pairs = lanes / 2; // complex numbers a batch holds as pairs of lanes
    static constexpr int doubleLanes = static_cast<int> (Doubles::size);

    static Bins loadBins (const Complex* p) noexcept
    {
        return Bins::load_unaligned (reinterpret_cast<const std::complex<float>*> (p));
    }

    /** A batch's worth of values, zero-padded: the partial last batch of a pass goes through one. */
    template <typename T>
    struct Padded
    {
        alignas (64) T values[width] {};
        void fill (const T* from, int count) noexcept
        {
            for (int l = 0; l < count; ++l)
                values[l] = from[l];
        }
        void copyTo (T* to, int count) const noexcept
        {
            for (int l = 0; l < count; ++l)
                to[l] = values[l];
        }
    };

    /** xsimd's arc tangent, with the two cases its quotient y / x cannot express: both parts
        zero (0 or pi, signed like y) and both infinite (pi/4 or 3 pi/4, signed like y). */
    static Floats arcTangent (const Floats& yIn, const Floats& xIn) noexcept
    {
        // On NEON, pairs of very small or very large parts are scaled by a power of two first,
        // where that is exact (a large pair only while its smaller part stays a normal float),
        // and the angle stays the same: xsimd's NEON division goes through a reciprocal
        // estimate, which takes a subnormal divisor for zero and loses bits where the
        // reciprocal is subnormal. (The other sets divide exactly and need no scaling.)
        Floats y = yIn, x = xIn;
        if constexpr (std::is_base_of<xsimd::neon, Arch>::value)
        {
            const Floats ay = xsimd::abs (yIn), ax = xsimd::abs (xIn);
            const Floats largest = xsimd::max (ay, ax);
            const auto small = largest < Floats (0x1p-100f);
            const auto large = largest > Floats (0x1p100f) && xsimd::min (ay, ax) >= Floats (0x1p-26f);
            if (xsimd::any (small || large))
            {
                const Floats scale = xsimd::select (small, Floats (0x1p100f), xsimd::select (large, Floats (0x1p-100f), Floats (1.0f)));
                y = yIn * scale;
                x = xIn * scale;
            }
        }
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

    /** sqrt (x x + y y) in floats, which is within about one unit in the last place while the
        sum of squares stays inside the normal float range; outside it (overflow, underflow,
        infinite or NaN parts) the lanes are taken again in double precision. Exact zeros need
        no help. */
    static Floats hypotenuse (const Floats& x, const Floats& y) noexcept
    {
        const Floats squares = x * x + y * y;
        const Floats root = xsimd::sqrt (squares);
        const auto safe = (squares >= Floats (0x1p-100f) && squares < Floats (0x1p100f)) || ((x == Floats (0.0f)) && (y == Floats (0.0f)));
        if (xsimd::all (safe))
            return root;

        alignas (64) float xs[width], ys[width], out[width];
        x.store_aligned (xs);
        y.store_aligned (ys);
        for (int l = 0; l < lanes; ++l)
            out[l] = static_cast<float> (std::hypot (static_cast<double> (xs[l]), static_cast<double> (ys[l])));
        return Floats::load_aligned (out);
    }

    /** The floor of doubles, exactly. AVX's rounding instruction is taken as it is. SSE2 has
        none (xsimd's floor goes through a 64-bit integer conversion it lacks, one lane at a
        time, at six times the cost), and xsimd's NEON floor gives +0 for -0: there |y| is
        rounded to an integer by adding and taking away 2^52, the sign put back and one taken
        off where that rounded up; from 2^52 up (and for infinities and NaN) y is integral
        already and passes unchanged. */
    static Doubles floorOf (const Doubles& y) noexcept
    {
        if constexpr (! (std::is_same<Arch, xsimd::avx2>::value || std::is_same<Arch, xsimd::avx>::value))
        {
            const Doubles twoTo52 (4503599627370496.0);
            const Doubles magnitude = xsimd::abs (y);
            Doubles t = xsimd::copysign ((magnitude + twoTo52) - twoTo52, y);
            t = xsimd::select (t > y, t - Doubles (1.0), t);
            return xsimd::select (magnitude < twoTo52, t, y);
        }
        else
        {
            return xsimd::floor (y);
        }
    }

    /** x - 2 pi floor ((x + pi) / 2 pi). A true division: a product with 1 / 2 pi would round
        exact multiples of 2 pi (the phase deviations of silent bins are such) to either side. */
    static Doubles wrap (const Doubles& x) noexcept { return x - Doubles (twoPi) * floorOf ((x + Doubles (pi)) / Doubles (twoPi)); }

    /** out[k] = op (a[k], b[k]): whole vectors, then the tail through a padded one. */
    template <typename Op>
    static void pairwise (const float* a, const float* b, float* out, int count, Op op) noexcept
    {
        int k = 0;
        for (; k + lanes <= count; k += lanes)
            op (Floats::load_unaligned (a + k), Floats::load_unaligned (b + k)).store_unaligned (out + k);
        if (k < count)
        {
            Padded<float> as, bs, result;
            as.fill (a + k, count - k);
            bs.fill (b + k, count - k);
            op (Floats::load_aligned (as.values), Floats::load_aligned (bs.values)).store_aligned (result.values);
            result.copyTo (out + k, count - k);
        }
    }

    static void atan2Of (const float* y, const float* x, float* out, int count) noexcept
    {
        pairwise (y, x, out, count, [] (const Floats& ys, const Floats& xs) noexcept { return arcTangent (ys, xs); });
    }

    static void phasesOf (const Complex* bins, double* phases, int count) noexcept
    {
        alignas (64) float angles[width];
        int k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const Bins b = loadBins (bins + k);
            arcTangent (b.imag(), b.real()).store_aligned (angles);
            for (std::size_t l = 0; l < width; ++l) // a fixed count: the conversions run in vectors
                phases[static_cast<std::size_t> (k) + l] = static_cast<double> (angles[l]);
        }
        if (k < count)
        {
            const int n = count - k;
            Padded<Complex> in;
            in.fill (bins + k, n);
            const Bins b = loadBins (in.values);
            arcTangent (b.imag(), b.real()).store_aligned (angles);
            for (int l = 0; l < n; ++l)
                phases[k + l] = static_cast<double> (angles[l]);
        }
    }

    static void hypotOf (const float* x, const float* y, float* out, int count) noexcept
    {
        pairwise (x, y, out, count, [] (const Floats& xs, const Floats& ys) noexcept { return hypotenuse (xs, ys); });
    }

    static void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept
    {
        int k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const auto sc = xsimd::sincos (Floats::load_unaligned (angles + k));
            sc.first.store_unaligned (sines + k);
            sc.second.store_unaligned (cosines + k);
        }
        if (k < count)
        {
            Padded<float> a, s, c;
            a.fill (angles + k, count - k);
            const auto sc = xsimd::sincos (Floats::load_aligned (a.values));
            sc.first.store_aligned (s.values);
            sc.second.store_aligned (c.values);
            s.copyTo (sines + k, count - k);
            c.copyTo (cosines + k, count - k);
        }
    }

    static Floats magnitudesAt (const Bins& a, const Bins& b) noexcept
    {
        return hypotenuse (a.real(), a.imag()) + hypotenuse (b.real(), b.imag());
    }

    static Floats energyOf (const Bins& a) noexcept { return a.imag() * a.imag() + a.real() * a.real(); }

    static BinSums magnitudesOf (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept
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

        int k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const Floats m = accumulate (loadBins (left + k), loadBins (right + k), Floats::load_unaligned (previous + k));
            m.store_unaligned (magnitude + k);
            m.store_unaligned (previous + k);
        }
        if (k < count)
        {
            // Zero bins and zero previous magnitudes add nothing to the sums.
            const int n = count - k;
            Padded<Complex> l, r;
            Padded<float> before, now;
            l.fill (left + k, n);
            r.fill (right + k, n);
            before.fill (previous + k, n);
            accumulate (loadBins (l.values), loadBins (r.values), Floats::load_aligned (before.values)).store_aligned (now.values);
            now.copyTo (magnitude + k, n);
            now.copyTo (previous + k, n);
        }

        return { static_cast<double> (xsimd::hadd (leftEnergy)), static_cast<double> (xsimd::hadd (rightEnergy)),
                 static_cast<double> (xsimd::hadd (flux)), static_cast<double> (xsimd::hadd (total)) };
    }

    static void magnitudesOnly (const Complex* left, const Complex* right, float* magnitude, int count) noexcept
    {
        int k = 0;
        for (; k + lanes <= count; k += lanes)
            magnitudesAt (loadBins (left + k), loadBins (right + k)).store_unaligned (magnitude + k);
        if (k < count)
        {
            const int n = count - k;
            Padded<Complex> l, r;
            Padded<float> now;
            l.fill (left + k, n);
            r.fill (right + k, n);
            magnitudesAt (loadBins (l.values), loadBins (r.values)).store_aligned (now.values);
            now.copyTo (magnitude + k, n);
        }
    }

    static void floorsOf (const double* in, double* out, int count) noexcept
    {
        int k = 0;
        for (; k + doubleLanes <= count; k += doubleLanes)
            floorOf (Doubles::load_unaligned (in + k)).store_unaligned (out + k);
        for (; k < count; ++k)
            out[k] = floorOf (Doubles (in[k])).get (0);
    }

    static void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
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

    /** Complex numbers taken as pairs of lanes (real, imaginary): the pairs' order reversed,
        so the mirror bins m - k of a run of bins k come out in the run's order. */
    struct PairsReversed
    {
        static constexpr uint32_t get (uint32_t i, uint32_t n) { return (n / 2 - 1 - i / 2) * 2 + i % 2; }
    };

    /** Real and imaginary lanes of each pair swapped. */
    struct PartsSwapped
    {
        static constexpr uint32_t get (uint32_t i, uint32_t) { return i ^ 1u; }
    };

    static Floats reversedPairs (const Floats& v) noexcept
    {
        return xsimd::swizzle (v, xsimd::make_batch_constant<xsimd::batch<uint32_t, Arch>, PairsReversed>());
    }
    static Floats swappedParts (const Floats& v) noexcept
    {
        return xsimd::swizzle (v, xsimd::make_batch_constant<xsimd::batch<uint32_t, Arch>, PartsSwapped>());
    }

    /** 1 in the real lanes, -1 in the imaginary ones: a product with it conjugates, exactly. */
    static Floats conjugating() noexcept
    {
        alignas (64) float signs[width];
        for (std::size_t l = 0; l < width; ++l)
            signs[l] = l % 2 == 0 ? 1.0f : -1.0f;
        return Floats::load_aligned (signs);
    }

    /** For each set of four peak flags (bit l for lane l): the lanes that are set, in order
        (the rest padding), and how many there are. */
    struct FlagLanes
    {
        int32_t lanes[16][4];
        int8_t counts[16];
    };

    static constexpr FlagLanes flagLanes() noexcept
    {
        FlagLanes f {};
        for (int flags = 0; flags < 16; ++flags)
        {
            int n = 0;
            for (int l = 0; l < 4; ++l)
                if ((flags & (1 << l)) != 0)
                    f.lanes[flags][n++] = l;
            f.counts[flags] = static_cast<int8_t> (n);
        }
        return f;
    }

    static int findPeaks (const float* magnitude, int numBins, int32_t* peakBins) noexcept
    {
        // A bin is a peak when it is not below its lower neighbour and above its upper one; the
        // comparisons run in vectors, their flags become bits, and each four of them write their
        // peaks at once (with padding past the count, overwritten by the next), so nothing
        // branches on the data.
        static constexpr FlagLanes table = flagLanes();
        alignas (64) float bitValues[width];
        for (std::size_t l = 0; l < width; ++l)
            bitValues[l] = static_cast<float> (1u << l);
        const Floats bits = Floats::load_aligned (bitValues);

        int count = 0;
        int k = 1;
        for (; k + lanes <= numBins - 1; k += lanes)
        {
            const Floats here = Floats::load_unaligned (magnitude + k);
            const auto isPeak = (here >= Floats::load_unaligned (magnitude + k - 1)) && (here > Floats::load_unaligned (magnitude + k + 1));
            // A sum of distinct powers of two below 2^16: exact in any order.
            const auto flags = static_cast<int> (xsimd::hadd (xsimd::select (isPeak, bits, Floats (0.0f))));
            for (int q = 0; q < lanes; q += 4)
            {
                const int four = (flags >> q) & 15;
                for (int l = 0; l < 4; ++l)
                    peakBins[count + l] = k + q + table.lanes[four][l];
                count += table.counts[four];
            }
        }
        for (; k <= numBins - 2; ++k)
        {
            peakBins[count] = k;
            count += ((magnitude[k] >= magnitude[k - 1]) & (magnitude[k] > magnitude[k + 1])) ? 1 : 0;
        }
        if (count == 0)
            peakBins[count++] = 1;
        return count;
    }

    static void windowed (const float* from, const float* w, float* out, int count) noexcept
    {
        int i = 0;
        for (; i + lanes <= count; i += lanes)
            (Floats::load_unaligned (from + i) * Floats::load_unaligned (w + i)).store_unaligned (out + i);
        for (; i < count; ++i)
            out[i] = from[i] * w[i];
    }

    static FrameSums frameSums (const float* frame, int count) noexcept
    {
        const Floats sign = conjugating(); // + at even positions, - at odd ones
        Floats sum (0.0f), alternating (0.0f), energy (0.0f);
        int i = 0;
        for (; i + lanes <= count; i += lanes)
        {
            const Floats v = Floats::load_unaligned (frame + i);
            sum += v;
            alternating += v * sign;
            energy += v * v;
        }
        FrameSums sums { xsimd::hadd (sum), xsimd::hadd (alternating), xsimd::hadd (energy) };
        for (; i < count; ++i)
        {
            sums.sum += frame[i];
            sums.alternating += i % 2 == 0 ? frame[i] : -frame[i];
            sums.energy += frame[i] * frame[i];
        }
        return sums;
    }

    static void overlapAdd (float* ring, const float* w, const float* frame, float even, float odd, float gain, int count) noexcept
    {
        alignas (64) float pattern[width];
        for (std::size_t l = 0; l < width; ++l)
            pattern[l] = l % 2 == 0 ? even : odd;
        const Floats offsets = Floats::load_aligned (pattern), g (gain);
        int i = 0;
        for (; i + lanes <= count; i += lanes)
        {
            const Floats product = Floats::load_unaligned (w + i) * (Floats::load_unaligned (frame + i) - offsets);
            (Floats::load_unaligned (ring + i) + product * g).store_unaligned (ring + i);
        }
        for (; i < count; ++i)
            ring[i] += (w[i] * (frame[i] - (i % 2 == 0 ? even : odd))) * gain;
    }

    /** std::round (halves away from zero), exactly, without the library call: below 2^52
        adding and taking away 2^52 rounds to the nearest integer with halves to even, and a
        half that went down is stepped up; larger values, infinities and NaN pass as they are. */
    static Doubles roundedHalfAway (const Doubles& x) noexcept
    {
        const Doubles twoTo52 (4503599627370496.0);
        const Doubles a = xsimd::abs (x);
        Doubles r = (a + twoTo52) - twoTo52;
        r = xsimd::select (a - r == Doubles (0.5), r + Doubles (1.0), r);
        return xsimd::select (a < twoTo52, xsimd::copysign (r, x), x);
    }

    static void roundsOf (const double* in, double* out, int count) noexcept
    {
        int k = 0;
        for (; k + doubleLanes <= count; k += doubleLanes)
            roundedHalfAway (Doubles::load_unaligned (in + k)).store_unaligned (out + k);
        for (; k < count; ++k)
            out[k] = roundedHalfAway (Doubles (in[k])).get (0);
    }

    static void peakMoves (const int32_t* peakBins, int numPeaks, const double* binFrequency, const double* phaseOffset, double r,
                           double size, int numBins, int32_t dropped, double* scratch, int32_t* moves, float* angles) noexcept
    {
        // The peaks' frequencies are gathered first (all of them, so no vector load waits for
        // the single stores before it), then the arithmetic, a division among it, runs in
        // vectors, and the shifts become moves.
        for (int j = 0; j < numPeaks; ++j)
        {
            scratch[j] = binFrequency[peakBins[j]];
            angles[j] = static_cast<float> (phaseOffset[peakBins[j]]);
        }
        const Doubles rr (r), nn (size), limit (static_cast<double> (numBins)), drop (static_cast<double> (dropped));
        auto shiftOf = [&] (const Doubles& frequency) {
            const Doubles s = roundedHalfAway (rr * frequency * nn / Doubles (twoPi));
            return xsimd::select (xsimd::abs (s) < limit, s, drop);
        };
        int j = 0;
        for (; j + doubleLanes <= numPeaks; j += doubleLanes)
            shiftOf (Doubles::load_unaligned (scratch + j)).store_unaligned (scratch + j);
        for (; j < numPeaks; ++j)
            scratch[j] = shiftOf (Doubles (scratch[j])).get (0);
        for (j = 0; j < numPeaks; ++j)
            moves[j] = static_cast<int32_t> (scratch[j]);
    }

    /** The cosine of each pair twice, and its sine twice: a bin's turn (c, s) spread over its
        (real, imaginary) lanes, within the pair. */
    struct CosinesDoubled
    {
        static constexpr uint32_t get (uint32_t i, uint32_t) { return i & ~1u; }
    };
    struct SinesDoubled
    {
        static constexpr uint32_t get (uint32_t i, uint32_t) { return i | 1u; }
    };

    static void turnBins (const Complex* in, const Complex* turns, Complex* out, int count) noexcept
    {
        const auto* from = reinterpret_cast<const float*> (in);
        const auto* by = reinterpret_cast<const float*> (turns);
        auto* to = reinterpret_cast<float*> (out);
        const Floats conjugate = conjugating();
        int k = 0;
        for (; k + pairs <= count; k += pairs)
        {
            const auto at = static_cast<std::size_t> (2 * k);
            const Floats v = Floats::load_unaligned (from + at);
            const Floats t = Floats::load_unaligned (by + at);
            // (c x + (-s) y, c y + s x): the sines' signs alternate against the swapped parts.
            const Floats c = xsimd::swizzle (t, xsimd::make_batch_constant<xsimd::batch<uint32_t, Arch>, CosinesDoubled>());
            const Floats s = xsimd::swizzle (t, xsimd::make_batch_constant<xsimd::batch<uint32_t, Arch>, SinesDoubled>()) * -conjugate;
            (c * v + s * swappedParts (v)).store_unaligned (to + at);
        }
        for (; k < count; ++k)
        {
            const float c = turns[k].re, s = turns[k].im;
            out[k] = { c * in[k].re + (s * -1.0f) * in[k].im, c * in[k].im + s * in[k].re };
        }
    }

    /** Both real-transform passes work on the bins as they lie (pairs of lanes), with the turns
        of W^k = (wr, wi) in two tables of pairs: straight[k] = (wr, -wr), crossed[k] = (wi, wi).
        A scalar step below mirrors each vector step operation for operation. */
    /** X[k] = (S + P) / 2 with S = z[k] + conj z[m-k] (twice the even samples' transform),
        D = z[k] - conj z[m-k] and P = -i W^k D; halving is exact, so it comes last. */
    static void splitHalves (const Complex* z, const float* straight, const float* crossed, Complex* x, int m) noexcept
    {
        const auto* zf = reinterpret_cast<const float*> (z);
        auto* xf = reinterpret_cast<float*> (x);
        const Floats conjugate = conjugating(), half (0.5f);
        int k = 1;
        for (; k + pairs <= m; k += pairs)
        {
            const auto at = static_cast<std::size_t> (2 * k);
            const Floats a = Floats::load_unaligned (zf + at);
            const Floats b = reversedPairs (Floats::load_unaligned (zf + 2 * (m - k - pairs + 1))) * conjugate;
            const Floats sum = a + b, difference = a - b;
            const Floats p = Floats::load_unaligned (straight + at) * swappedParts (difference) + Floats::load_unaligned (crossed + at) * difference;
            ((sum + p) * half).store_unaligned (xf + at);
        }
        for (; k < m; ++k)
        {
            const auto at = static_cast<std::size_t> (2 * k);
            const Complex a = z[k];
            const Complex b { z[m - k].re * 1.0f, z[m - k].im * -1.0f };
            const Complex sum { a.re + b.re, a.im + b.im }, difference { a.re - b.re, a.im - b.im };
            const Complex p { straight[at] * difference.im + crossed[at] * difference.re,
                              straight[at + 1] * difference.re + crossed[at + 1] * difference.im };
            x[k] = { (sum.re + p.re) * 0.5f, (sum.im + p.im) * 0.5f };
        }
        x[0] = { z[0].re + z[0].im, 0.0f };
        x[m] = { z[0].re - z[0].im, 0.0f };
    }

    /** The reverse at twice the scale: z[k] = S + Q with S = x[k] + conj x[m-k],
        D = x[k] - conj x[m-k] and Q = i D conj W^k. */
    static void joinHalves (const Complex* x, const float* straight, const float* crossed, Complex* z, int m) noexcept
    {
        const auto* xf = reinterpret_cast<const float*> (x);
        auto* zf = reinterpret_cast<float*> (z);
        const Floats conjugate = conjugating();
        int k = 1;
        for (; k + pairs <= m; k += pairs)
        {
            const auto at = static_cast<std::size_t> (2 * k);
            const Floats a = Floats::load_unaligned (xf + at);
            const Floats b = reversedPairs (Floats::load_unaligned (xf + 2 * (m - k - pairs + 1))) * conjugate;
            const Floats sum = a + b, difference = a - b;
            const Floats q = Floats::load_unaligned (crossed + at) * difference - Floats::load_unaligned (straight + at) * swappedParts (difference);
            (sum + q).store_unaligned (zf + at);
        }
        for (; k < m; ++k)
        {
            const auto at = static_cast<std::size_t> (2 * k);
            const Complex a = x[k];
            const Complex b { x[m - k].re * 1.0f, x[m - k].im * -1.0f };
            const Complex sum { a.re + b.re, a.im + b.im }, difference { a.re - b.re, a.im - b.im };
            const Complex q { crossed[at] * difference.re - straight[at] * difference.im,
                              crossed[at + 1] * difference.im - straight[at + 1] * difference.re };
            z[k] = { sum.re + q.re, sum.im + q.im };
        }
        z[0] = { x[0].re + x[m].re, x[0].re - x[m].re };
    }

    /** The set, named `name`. */
    static constexpr Kernels table (const char* name) noexcept
    {
        return { name, &atan2Of, &phasesOf, &hypotOf, &sinCosOf, &magnitudesOf, &magnitudesOnly, &floorsOf, &roundsOf, &advanceBins, &findPeaks, &peakMoves, &turnBins, &windowed, &frameSums, &overlapAdd, &splitHalves, &joinHalves };
    }
};
} // namespace
} // namespace spectral::binmath
} // namespace tarnwick
