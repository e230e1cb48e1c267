#include "RealTransform.h"

#include "engines/MathConstants.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>

namespace tarnwick
{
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

} // namespace

RealTransform::~RealTransform() { release(); }

void RealTransform::release() noexcept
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

void RealTransform::fillTurns (int m, float* straight, float* crossed) noexcept
{
    for (int k = 0; k <= m; ++k)
    {
        const double angle = twiddleAngle (k, 2 * m);
        const auto wr = static_cast<float> (std::cos (angle));
        const auto wi = static_cast<float> (std::sin (angle));
        straight[2 * k] = wr;
        straight[2 * k + 1] = -wr;
        crossed[2 * k] = wi;
        crossed[2 * k + 1] = wi;
    }
}

void RealTransform::prepare (int points)
{
    release();
    size = 0;
    kernels = &binmath::kernelsForThisProcessor();
    const int m = points / 2;
    halfSpectrum.assign (static_cast<size_t> (m), Complex {});
    straightTurns.assign (static_cast<size_t> (2 * (m + 1)), 0.0f);
    crossedTurns.assign (static_cast<size_t> (2 * (m + 1)), 0.0f);
    fillTurns (m, straightTurns.data(), crossedTurns.data());

    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        // Planned on buffers of the alignment the frame's buffers have; the plans then run on
        // those through the new-array interface.
        AlignedBuffer<Complex> frame (static_cast<size_t> (m));
        forwardPlan = fftwf_plan_dft_1d (m, asFftw (frame.data()), asFftw (halfSpectrum.data()), FFTW_FORWARD, plannerFlags);
        inversePlan = fftwf_plan_dft_1d (m, asFftw (halfSpectrum.data()), asFftw (frame.data()), FFTW_BACKWARD,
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

void RealTransform::forward (const float* input, Complex* bins) noexcept
{
    // The frame's samples in pairs are the complex input; FFTW's out-of-place transform keeps
    // it, though its interface is not const.
    auto* pairs = const_cast<fftwf_complex*> (reinterpret_cast<const fftwf_complex*> (input));
    fftwf_execute_dft (forwardPlan, pairs, asFftw (halfSpectrum.data()));
    kernels->splitHalves (halfSpectrum.data(), straightTurns.data(), crossedTurns.data(), bins, size / 2);
}

void RealTransform::inverseTimesSize (const Complex* bins, float* frame) noexcept
{
    kernels->joinHalves (bins, straightTurns.data(), crossedTurns.data(), halfSpectrum.data(), size / 2);
    fftwf_execute_dft (inversePlan, asFftw (halfSpectrum.data()), reinterpret_cast<fftwf_complex*> (frame));
}
} // namespace spectral
} // namespace tarnwick
