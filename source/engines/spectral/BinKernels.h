// BinKernels: the Modern engine's per-bin passes (arc tangents, magnitudes and their sums,
// the frequency and offset pass, sines and cosines, the real transforms' split and join),
// built on xsimd once per instruction set: SSE2 and AVX2 on x86-64, NEON on ARM. The set for
// the processor in use is chosen once, through xsimd's dispatch (AVX2 only where the system
// also keeps the wide registers); the engine takes it in prepare, tests and benchmarks run
// every set the processor can run. Every set gives the same bits for each bin; only the sums
// are taken in another order (lanes of another width). Each pass leaves to the caller's arrays
// what it reads and writes; audio thread, no allocation.
// The arc tangent and hypotenuse add the cases xsimd leaves to the caller (0/0 and inf/inf for
// the arc tangent, parts whose squares leave the float range for the hypotenuse), so that
// every result is within a few units in the last place of the correctly rounded one for every
// float input, zeros, subnormals, infinities and NaN included.
#pragma once

#include "Complex.h"

#include <cstdint>

namespace tarnwick
{
namespace spectral::binmath
{
/** The sums of a windowed frame: of its samples, of its samples with alternating signs (+ at
    even positions), and of their squares. */
struct FrameSums
{
    float sum = 0.0f;
    float alternating = 0.0f;
    float energy = 0.0f;
};

/** The sums of a frame's magnitude pass. */
struct BinSums
{
    double leftEnergy = 0.0;  // sum of im * im + re * re of the left bins
    double rightEnergy = 0.0; // the same for the right bins
    double flux = 0.0;        // sum of max (magnitude - previous magnitude, 0)
    double total = 0.0;       // sum of the previous magnitudes
};

struct Kernels
{
    /** The instruction set, as shown in test and benchmark names: "SSE2", "AVX2", "NEON". */
    const char* name;

    /** out[k] = atan2 (y[k], x[k]) in single precision, k < count. */
    void (*atan2Of) (const float* y, const float* x, float* out, int count) noexcept;

    /** phases[k] = atan2 (bins[k].im, bins[k].re) in single precision, stored as double. */
    void (*phasesOf) (const Complex* bins, double* phases, int count) noexcept;

    /** out[k] = hypot (x[k], y[k]) in single precision. */
    void (*hypotOf) (const float* x, const float* y, float* out, int count) noexcept;

    /** sines[k] = sin (angles[k]) and cosines[k] = cos (angles[k]) in single precision. */
    void (*sinCosOf) (const float* angles, float* sines, float* cosines, int count) noexcept;

    /** magnitude[k] = hypot (left[k]) + hypot (right[k]) with the sums of BinSums against
        previous[k], which then takes magnitude[k]. */
    BinSums (*magnitudesOf) (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept;

    /** Magnitudes alone, as magnitudesOf computes them, for a frame whose successor needs them. */
    void (*magnitudesOnly) (const Complex* left, const Complex* right, float* magnitude, int count) noexcept;

    /** out[k] = floor (in[k]), exactly, for every double, as advanceBins takes it. */
    void (*floorsOf) (const double* in, double* out, int count) noexcept;

    /** out[k] = std::round (in[k]) (halves away from zero), exactly, for every double, as
        peakMoves rounds the shifts. */
    void (*roundsOf) (const double* in, double* out, int count) noexcept;

    /** The frequency and offset pass, in double precision: for k < count, with
        wrap (x) = x - 2 pi floor ((x + pi) / 2 pi),
        d = wrap (phase[k] - previous[k] - expected[k]), binFrequency[k] = (d + expected[k]) / hop
        and phaseOffset[k] = wrap (r * binFrequency[k] * hop + phaseOffset[k]); hop is a power of
        two. */
    void (*advanceBins) (const double* phase, const double* previous, const double* expected, double r, double hop,
                         double* binFrequency, double* phaseOffset, int count) noexcept;

    /** The peaks of bins 1 .. numBins-2 of the magnitudes into peakBins (numBins entries), in
        ascending order, and their count: PeakRegions' findPeaks, with the comparisons in
        vectors. */
    int (*findPeaks) (const float* magnitude, int numBins, int32_t* peakBins) noexcept;

    /** Each peak's move and turn: for j < numPeaks with p = peakBins[j], the shift
        r * binFrequency[p] * size / 2 pi (in that order) rounded half away from zero becomes
        moves[j] (as int), or `dropped` where it is not finite or not below numBins in size; and
        angles[j] = phaseOffset[p] as float. scratch has room for numPeaks doubles. */
    void (*peakMoves) (const int32_t* peakBins, int numPeaks, const double* binFrequency, const double* phaseOffset, double r,
                       double size, int numBins, int32_t dropped, double* scratch, int32_t* moves, float* angles) noexcept;

    /** out[k] = in[k] turned by turns[k] = (c, s): (c x - s y, c y + s x) for in[k] = (x, y),
        k < count. */
    void (*turnBins) (const Complex* in, const Complex* turns, Complex* out, int count) noexcept;

    /** out[i] = from[i] * w[i], i < count. */
    void (*windowed) (const float* from, const float* w, float* out, int count) noexcept;

    /** The sums of FrameSums over frame[0 .. count-1] (count even). */
    FrameSums (*frameSums) (const float* frame, int count) noexcept;

    /** ring[i] += (w[i] * (frame[i] - offset)) * gain, i < count, where the offset is `even` at
        even i and `odd` at odd i; an overlap-add without an offset passes 0 for both. */
    void (*overlapAdd) (float* ring, const float* w, const float* frame, float even, float odd, float gain, int count) noexcept;

    /** The two halves of a real transform of N = 2 m points apart: z holds the complex
        transform of m points of z[n] = x[2n] + i x[2n+1]; x[k] for k = 0 .. m gets the real
        transform's bins. With W^k = e^(-2 pi i k / N) = (wr, wi) for k <= m, the turn tables
        hold straight[2k], straight[2k+1] = wr, -wr and crossed[2k], crossed[2k+1] = wi, wi. */
    void (*splitHalves) (const Complex* z, const float* straight, const float* crossed, Complex* x, int m) noexcept;

    /** The reverse of splitHalves at twice its scale: from bins x[0 .. m] (the imaginary parts
        of x[0] and x[m] counting as zero), z[0 .. m-1] whose unscaled inverse transform of m
        points is N times x[2n] + i x[2n+1] of the inverse real transform. */
    void (*joinHalves) (const Complex* x, const float* straight, const float* crossed, Complex* z, int m) noexcept;
};

/** The widest set this processor runs among those built in. Chosen on the first call (make it
    in a preparation call, not on the audio thread); the same set on every later call. */
const Kernels& kernelsForThisProcessor() noexcept;

/** The sets this processor can run, the baseline first: for tests and benchmarks. */
int runnableKernelCount() noexcept;
const Kernels& runnableKernels (int index) noexcept;
} // namespace spectral::binmath
} // namespace tarnwick
