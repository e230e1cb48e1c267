// Runs on the target (under Wine or qemu-user) to show that the cross-built FFTW and the
// copied xsimd work there: real-input forward and inverse transforms of 1024 to 8192 points
// against a double-precision DFT and as a round trip, plans that use the SIMD codelets named
// on the command line (e.g. "sse2 avx", "neon"), and xsimd's vector code against plain
// loops. The plans are estimated; --measure adds a measured plan, which FFTW times on the
// machine (seconds under emulation without a cycle counter). Prints one line per check;
// exits with 1 when any fails.
#include <fftw3.h>
#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace
{
int passed = 0, failed = 0;

void check (bool ok, const std::string& what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    (ok ? passed : failed) += 1;
}

/** The number in a short form (%.2g). */
std::string brief (double x)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2g", x);
    return text;
}

/** Uniform noise in [-1, 1) from a fixed seed: the same numbers on every target. */
struct Noise
{
    std::uint32_t state = 12345u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

/** How many of the plan's codelets belong to each of the instruction sets. */
std::vector<int> simdCodelets (const fftwf_plan plan, const std::vector<std::string>& sets)
{
    char* text = fftwf_sprint_plan (plan);
    const std::string description = text != nullptr ? text : "";
    std::free (text); // NOLINT(cppcoreguidelines-no-malloc): FFTW allocates it with malloc
    std::vector<int> counts;
    for (const auto& set : sets)
    {
        const auto name = "_" + set + "\"";
        int count = 0;
        for (auto at = description.find (name); at != std::string::npos; at = description.find (name, at + 1))
            ++count;
        counts.push_back (count);
    }
    return counts;
}

/** "sse2 3 + 0, avx 0 + 2": codelets of each set in the forward and the inverse plan. */
std::string describe (const std::vector<std::string>& sets, const std::vector<int>& forward, const std::vector<int>& inverse)
{
    std::string text;
    for (std::size_t i = 0; i < sets.size(); ++i)
        text += (i > 0 ? ", " : "") + sets[i] + " " + std::to_string (forward[i]) + " + " + std::to_string (inverse[i]);
    return text;
}

void checkTransforms (int n, unsigned planFlags, const char* planner, const std::vector<std::string>& sets)
{
    const auto size = static_cast<std::size_t> (n);
    const auto bins = size / 2 + 1;
    float* input = fftwf_alloc_real (size);
    float* output = fftwf_alloc_real (size);
    fftwf_complex* spectrum = fftwf_alloc_complex (bins);
    fftwf_complex* scratch = fftwf_alloc_complex (bins);
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, input, spectrum, planFlags);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, scratch, output, planFlags);
    if (forward == nullptr || inverse == nullptr)
    {
        check (false, "N = " + std::to_string (n) + ": FFTW made no plan");
        return;
    }

    Noise noise;
    for (std::size_t i = 0; i < size; ++i)
        input[i] = noise.next();
    fftwf_execute (forward);

    // Against a double-precision DFT: every bin at the smallest size, 97 bins spread over the
    // spectrum (both ends included) at the others.
    std::vector<double> cosines (size), sines (size);
    for (std::size_t m = 0; m < size; ++m)
    {
        const double angle = -2.0 * 3.141592653589793 * static_cast<double> (m) / static_cast<double> (n);
        cosines[m] = std::cos (angle);
        sines[m] = std::sin (angle);
    }
    const std::size_t step = n == 1024 ? 1 : (bins - 1) / 96;
    double errorEnergy = 0.0, energy = 0.0;
    for (std::size_t k = 0; k < bins; k += step)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < size; ++i)
        {
            const auto m = (k * i) % size;
            re += static_cast<double> (input[i]) * cosines[m];
            im += static_cast<double> (input[i]) * sines[m];
        }
        const double dRe = static_cast<double> (spectrum[k][0]) - re, dIm = static_cast<double> (spectrum[k][1]) - im;
        errorEnergy += dRe * dRe + dIm * dIm;
        energy += re * re + im * im;
    }
    const double relativeRms = std::sqrt (errorEnergy / energy);
    const std::string at = "N = " + std::to_string (n) + ", " + planner + " plan: ";
    check (relativeRms <= 1e-6, at + "forward transform within 1e-6 of a double-precision DFT (relative RMS error " + brief (relativeRms) + ")");

    // Round trip: the inverse is unscaled, so it gives N times the input.
    for (std::size_t k = 0; k < bins; ++k)
    {
        scratch[k][0] = spectrum[k][0];
        scratch[k][1] = spectrum[k][1];
    }
    fftwf_execute (inverse);
    double worst = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        worst = std::max (worst, std::fabs (static_cast<double> (output[i]) / n - static_cast<double> (input[i])));
    check (worst <= 1e-5, at + "round trip within 1e-5 of the input (" + brief (worst) + ")");

    const auto forwardSimd = simdCodelets (forward, sets), inverseSimd = simdCodelets (inverse, sets);
    const auto sum = [] (const std::vector<int>& counts) { return std::accumulate (counts.begin(), counts.end(), 0); };
    check (sum (forwardSimd) > 0 && sum (inverseSimd) > 0,
           at + "both plans use SIMD codelets (forward + inverse: " + describe (sets, forwardSimd, inverseSimd) + ")");

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (input);
    fftwf_free (output);
    fftwf_free (spectrum);
    fftwf_free (scratch);
}

void checkXsimd()
{
    using Batch = xsimd::batch<float>;
    constexpr std::size_t width = Batch::size;
    std::printf ("   xsimd %d.%d.%d, architecture %s, %d floats a vector\n", XSIMD_VERSION_MAJOR, XSIMD_VERSION_MINOR,
                 XSIMD_VERSION_PATCH, xsimd::default_arch::name(), static_cast<int> (width));
    check (width > 1, "xsimd uses a vector architecture");

    constexpr std::size_t count = 1024;
    std::vector<float> y (count), x (count);
    Noise noise;
    for (std::size_t i = 0; i < count; ++i)
    {
        y[i] = noise.next();
        x[i] = noise.next();
    }
    double worstAngle = 0.0, worstHypot = 0.0;
    for (std::size_t i = 0; i < count; i += width)
    {
        const auto by = Batch::load_unaligned (&y[i]), bx = Batch::load_unaligned (&x[i]);
        alignas (64) float angles[width], lengths[width];
        xsimd::atan2 (by, bx).store_unaligned (angles);
        xsimd::hypot (by, bx).store_unaligned (lengths);
        for (std::size_t j = 0; j < width; ++j)
        {
            const double yd = static_cast<double> (y[i + j]), xd = static_cast<double> (x[i + j]);
            worstAngle = std::max (worstAngle, std::fabs (static_cast<double> (angles[j]) - std::atan2 (yd, xd)));
            worstHypot = std::max (worstHypot, std::fabs (static_cast<double> (lengths[j]) - std::hypot (yd, xd)));
        }
    }
    check (worstAngle <= 1e-6 && worstHypot <= 1e-6,
           "xsimd's atan2 and hypot within 1e-6 of double precision (" + brief (worstAngle) + ", " + brief (worstHypot) + ")");
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> sets;
    bool measure = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--measure")
            measure = true;
        else
            sets.push_back (argument);
    }
    if (sets.empty())
    {
        std::fprintf (stderr, "usage: tarnwick-cross-library-check [--measure] SIMD-SET... (e.g. sse2 avx, or neon)\n");
        return 2;
    }

    std::printf ("   FFTW %s\n", fftwf_version);
    for (const int n : { 1024, 2048, 4096, 8192 })
        checkTransforms (n, FFTW_ESTIMATE, "estimated", sets);
    if (measure)
        checkTransforms (1024, FFTW_MEASURE, "measured", sets);
    checkXsimd();
    fftwf_cleanup();

    std::printf ("cross library check: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
