// DisplayHistory: the lock-free ring through which the audio thread hands condensed output
// (speed and peaks, 120 slots per second) to the editor. One writer (the block driver on the
// audio thread), one reader (the editor's timer on the message thread). Owned by the processor.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick
{
/** One condensed stretch of output: nine 32-bit words. */
struct DisplaySlot
{
    float smoothedSpeed = 1.0f; // Classic engine's ramped rate, 0..1
    float targetSpeed = 1.0f;   // unshaped knob fraction, 0..1
    float minLeft = 0.0f;
    float maxLeft = 0.0f;
    float minRight = 0.0f;
    float maxRight = 0.0f;
    float slotSeconds = 0.0f; // samplesPerSlot / sampleRate
    std::uint32_t generation = 0;
    std::uint32_t sequence = 0;
};

static_assert (sizeof (DisplaySlot) == 9 * 4, "a slot is nine 32-bit words");

class alignas (64) DisplayHistory
{
    DisplaySlot slots[2048]; // the ring; first member, so the counters below start on their own lines

public:
    static constexpr std::uint32_t ringSize = 2048;
    static constexpr std::uint32_t ringMask = ringSize - 1;

    DisplayHistory() noexcept;

    // ---- writer side (audio thread) ----------------------------------------------------------

    /** New rate: slot length sampleRate / 120, rounded; starts a new generation. */
    void prepare (double newSampleRate) noexcept;

    /** Starts a new generation and an empty slot (engine restart, display enable edge). */
    void restart() noexcept;

    /** One output sample; completes and publishes a slot every samplesPerSlot calls. */
    void push (float rate, float target, float left, float right) noexcept;

    // ---- shared control ----------------------------------------------------------------------

    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };  // slots consumed (reader)
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 }; // slots published (writer)
    alignas (64) std::atomic<std::int32_t> enabled { 0 };     // non-zero while an editor is open
    std::atomic<std::uint32_t> droppedSlots { 0 };            // slots lost to a full ring

    // ---- reader side (message thread) --------------------------------------------------------

    /** Copies the next unread slot into `out` and consumes it; false when none is waiting. */
    bool pop (DisplaySlot& out) noexcept;

    /** Throws away every slot written so far (at most one ring's worth). */
    void discardUnread() noexcept;

    // ---- inspection --------------------------------------------------------------------------

    const DisplaySlot& slotAt (std::uint32_t counter) const noexcept { return slots[counter & ringMask]; }
    int getSamplesPerSlot() const noexcept { return samplesPerSlot; }
    std::uint32_t getGeneration() const noexcept { return generation; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void clearPeaks() noexcept;

    // Audio-thread state, on the control block's cache line.
    double sampleRate = 48000.0;
    std::int32_t samplesPerSlot = 400;
    std::int32_t sampleCounter = 0;
    std::uint32_t generation = 0;
    std::uint32_t nextSequence = 0;

public:
    /** Audio thread's view of `enabled` at the previous block (kept by the block driver). */
    bool wasEnabled = false;

private:
    float minLeft = 0.0f, minRight = 0.0f, maxLeft = 0.0f, maxRight = 0.0f;
};
} // namespace tarnwick
