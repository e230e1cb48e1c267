/*
 * Folds output samples into running peaks and, once enough have arrived, publishes them with two
 * speeds as one slot of a ring. push advances writeIndex while pop and discardUnread advance
 * readIndex, and each side's release store pairs with the other's acquire load. prepare and
 * restart drop the slot in progress but leave published ones queued under their older generation
 * number.
 */
#include "DisplayHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick
{
namespace
{
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

float speedWord (float x) noexcept { return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 1.0f; }
} // namespace

DisplayHistory::DisplayHistory() noexcept
{
    // Every slot primed at normal speed, so a reader that looks early sees 100 %.
    for (auto& slot : slots)
        slot = DisplaySlot {};
}

void DisplayHistory::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Rounds half up, so 44100 / 120 = 367.5 gives 368 samples; the floor of 1 covers very low
    // rates.
    samplesPerSlot = std::max (1, static_cast<std::int32_t> (std::lround (sampleRate / 120.0)));
    sampleCounter = 0;
    ++generation;
    clearPeaks();
}

void DisplayHistory::restart() noexcept
{
    ++generation;
    sampleCounter = 0;
    clearPeaks();
}

void DisplayHistory::clearPeaks() noexcept
{
    // Inverted extremes let the first sample replace both bounds; starting from 0 would force
    // silence into each slot's range.
    constexpr auto largest = std::numeric_limits<float>::max();
    minLeft = largest;
    minRight = largest;
    maxLeft = -largest;
    maxRight = -largest;
}

void DisplayHistory::push (float rate, float target, float left, float right) noexcept
{
    // A NaN passed first to std::min or std::max is returned, which would discard the peak
    // gathered so far.
    left = finiteOrZero (left);
    right = finiteOrZero (right);

    minLeft = std::min (left, minLeft);
    maxLeft = std::max (left, maxLeft);
    minRight = std::min (right, minRight);
    maxRight = std::max (right, maxRight);

    if (++sampleCounter < samplesPerSlot)
        return;

    const auto seq = nextSequence++;
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);

    // Unsigned subtraction survives counter wrap: w = 5 and r = 4294967290 give 11 unread.
    if (w - r >= ringSize)
    {
        // Reader stalled: never overwrite unread slots, never wait. The skipped sequence
        // number tells the reader that something was lost.
        droppedSlots.fetch_add (1, std::memory_order_relaxed);
    }
    else
    {
        auto& slot = slots[w & ringMask];
        slot.smoothedSpeed = speedWord (rate);
        slot.targetSpeed = speedWord (target);
        slot.minLeft = minLeft;
        slot.maxLeft = maxLeft;
        slot.minRight = minRight;
        slot.maxRight = maxRight;
        slot.slotSeconds = static_cast<float> (static_cast<double> (samplesPerSlot) / sampleRate);
        slot.generation = generation;
        slot.sequence = seq;
        writeIndex.store (w + 1, std::memory_order_release);
    }

    sampleCounter = 0;
    clearPeaks();
}

bool DisplayHistory::pop (DisplaySlot& out) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);

    if (r == writeIndex.load (std::memory_order_acquire))
        return false;

    out = slots[r & ringMask];
    // Stored only after the copy, because this frees the slot for the writer to reuse.
    readIndex.store (r + 1, std::memory_order_release);
    return true;
}

void DisplayHistory::discardUnread() noexcept
{
    // Bounded, so a writer publishing meanwhile cannot keep the loop running.
    for (std::uint32_t i = 0; i < ringSize; ++i)
    {
        const auto r = readIndex.load (std::memory_order_relaxed);

        if (r == writeIndex.load (std::memory_order_acquire))
            break;

        readIndex.store (r + 1, std::memory_order_release);
    }
}
} // namespace tarnwick
