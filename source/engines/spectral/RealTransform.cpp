#include "RealTransform.h"

#include "AlignedBuffer.h"

#include <fftw3.h>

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

void RealTransform::prepare (int points)
{
    release();
    size = 0;

    // Planned on buffers of the alignment the frame's buffers have; the plans then run on
    // those through the new-array interface.
    AlignedBuffer<float> real (static_cast<size_t> (points));
    AlignedBuffer<Complex> bins (static_cast<size_t> (points / 2 + 1));
    auto* complexBins = reinterpret_cast<fftwf_complex*> (bins.data());

    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        forwardPlan = fftwf_plan_dft_r2c_1d (points, real.data(), complexBins, plannerFlags);
        inversePlan = fftwf_plan_dft_c2r_1d (points, complexBins, real.data(), plannerFlags | FFTW_DESTROY_INPUT);
    }

    // FFTW reports a failed allocation inside the planner by a missing plan.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        throw std::bad_alloc();
    }
    size = points;
}

void RealTransform::forward (const float* input, Complex* bins) const noexcept
{
    // FFTW's out-of-place real-input transform keeps its input; its interface is not const.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (bins));
}

void RealTransform::inverseTimesSize (Complex* bins, float* output) const noexcept
{
    fftwf_execute_dft_c2r (inversePlan, reinterpret_cast<fftwf_complex*> (bins), output);
}
} // namespace spectral
