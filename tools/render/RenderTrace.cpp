/*
 * Condenses stereo frames into slots of fixed length, each holding speeds and sample extremes.
 * start() must run before add(), which relies on it for the first frame to open a slot.
 */
#include "RenderTrace.h"

#include <algorithm>
#include <cmath>

namespace tarnwick
{
void RenderTrace::start (int frames, double rate)
{
    slots.clear();
    framesPerSlot = std::max (1, frames);
    sampleRate = rate;
    framesInLastSlot = framesPerSlot; // the first frame opens a slot
    peak = 0.0f;
    clipped = 0;
}

void RenderTrace::add (const float* left, const float* right, int numFrames, float targetSpeed, float runningSpeed)
{
    for (int i = 0; i < numFrames; ++i)
    {
        // Non-finite samples count as 0, which keeps NaN and infinity out of the extremes and the
        // peak.
        const auto l = std::isfinite (left[i]) ? left[i] : 0.0f;
        const auto r = std::isfinite (right[i]) ? right[i] : 0.0f;

        // The count carries over between calls: with 400-frame slots, a 512-frame block fills one
        // and puts 112 frames into the next.
        if (framesInLastSlot == framesPerSlot)
        {
            // Seeding with the first sample keeps a slot spanning 0.2 to 0.6 from reaching down to
            // 0.
            slots.push_back ({ targetSpeed, runningSpeed, l, l, r, r });
            framesInLastSlot = 0;
        }

        auto& slot = slots.back();
        slot.minLeft = std::min (slot.minLeft, l);
        slot.maxLeft = std::max (slot.maxLeft, l);
        slot.minRight = std::min (slot.minRight, r);
        slot.maxRight = std::max (slot.maxRight, r);
        ++framesInLastSlot;

        for (const auto x : { std::abs (l), std::abs (r) })
        {
            peak = std::max (peak, x);
            if (x > 1.0f)
                ++clipped;
        }
    }
}

void RenderTrace::setRunningSpeed (std::size_t index, float speed) noexcept
{
    if (index < slots.size() && std::isfinite (speed))
        slots[index].runningSpeed = std::clamp (speed, 0.0f, 1.0f);
}
} // namespace tarnwick
