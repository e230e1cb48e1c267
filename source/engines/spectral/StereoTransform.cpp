#include "StereoTransform.h"

#include <fftw3.h>
#include <xsimd/xsimd.hpp>

#include <complex>
#include <cstdint>

#include <mutex>
#include <new>

namespace spectral
{
static_assert (sizeof (Complex) == sizeof (fftwf_complex), "a bin is FFTW's complex number: real part, then imaginary");

namespace
{
// FFTW's planner keeps process-wide tables and is not thread-safe; hosts prepare several
// instances at once from different threads. Only planning and plan destruction take this
// lock; running a plan needs none.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// The estimating planner picks a plan from the size and the processor's instruction sets
// alone, without timing anything, so every run plans the same. The buffers are only looked
// at for their alignment.
constexpr unsigned plannerFlags = FFTW_ESTIMATE;

fftwf_complex* asFftw (Complex* p) noexcept { return reinterpret_cast<fftwf_complex*> (p); }

using Floats = xsimd::batch<float>;
using Pairs = xsimd::batch<std::complex<float>>;
constexpr int lanes = static_cast<int> (Floats::size);

Pairs load (const Complex* p) noexcept { return Pairs::load_unaligned (reinterpret_cast<const std::complex<float>*> (p)); }
void store (Complex* p, const Pairs& v) noexcept { v.store_unaligned (reinterpret_cast<std::complex<float>*> (p)); }

/** Lane order reversed: the mirror bins N - k of a run of bins k come out in the run's order. */
struct Reversed
{
    static constexpr uint32_t get (uint32_t i, uint32_t n) { return n - 1 - i; }
};

Pairs reversed (const Pairs& v) noexcept
{
    return xsimd::swizzle (v, xsimd::make_batch_constant<xsimd::batch<uint32_t>, Reversed>());
}

} // namespace

StereoTransform::~StereoTransform() { release(); }

void StereoTransform::release() noexcept
{
    if (forwardPlan == nullptr && inversePlan == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);
    forwardPlan = nullptr;
    inversePlan = nullptr;
}

void StereoTransform::prepare (int points)
{
    release();
    size = 0;
    frameBuffer.assign (static_cast<size_t> (points), Complex {});
    spectrum.assign (static_cast<size_t> (points), Complex {});

    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        // Planned on buffers of the alignment the frame's buffers have; the plan then runs on
        // those through the new-array interface.
        AlignedBuffer<float> real (static_cast<size_t> (points));
        forwardPlan = fftwf_plan_dft_r2c_1d (points, real.data(), asFftw (spectrum.data()), plannerFlags);
        inversePlan = fftwf_plan_dft_1d (points, asFftw (spectrum.data()), asFftw (frameBuffer.data()), FFTW_BACKWARD,
                                         plannerFlags | FFTW_DESTROY_INPUT);
    }

    // FFTW reports a failed allocation inside the planner by a missing plan.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        throw std::bad_alloc();
    }
    size = points;
}

void StereoTransform::forward (const float* input, Complex* bins) const noexcept
{
    // FFTW's out-of-place real-input transform keeps its input; its interface is not const.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (bins));
}

void StereoTransform::inverseTimesSize (const Complex* left, const Complex* right) noexcept
{
    // Z[k] = L[k] + i R[k] over the whole circle, the upper half from the conjugate mirror
    // images: Z[N-k] = conj (L[k]) + i conj (R[k]). Its inverse is l + i r.
    Complex* z = spectrum.data();
    const int n = size;
    z[0] = { left[0].re, right[0].re };
    z[n / 2] = { left[n / 2].re, right[n / 2].re };
    int k = 1;
    for (; k + lanes - 1 < n / 2; k += lanes)
    {
        const Pairs l = load (left + k);
        const Pairs r = load (right + k);
        store (z + k, Pairs (l.real() - r.imag(), l.imag() + r.real()));
        store (z + n - k - lanes + 1, reversed (Pairs (l.real() + r.imag(), r.real() - l.imag())));
    }
    for (; k < n / 2; ++k)
    {
        const Complex l = left[k];
        const Complex r = right[k];
        z[k] = { l.re - r.im, l.im + r.re };
        z[n - k] = { l.re + r.im, r.re - l.im };
    }

    fftwf_execute (inversePlan);
}
} // namespace spectral
