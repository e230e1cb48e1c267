// RenderTrace: what a render did over time, condensed like the editor's display history:
// one slot per 1/120 s of OUT with the speed the knob asked for, the speed the effect ran at
// and the output peaks of both channels, plus the render's overall peak. Filled by
// OfflineRender on the rendering thread, read by RenderPicture and the summary afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwick
{
class RenderTrace
{
public:
    struct Slot
    {
        float targetSpeed = 1.0f;  // knob fraction, 0..1
        float runningSpeed = 1.0f; // the effect's running rate, 0..1
        float minLeft = 0.0f, maxLeft = 0.0f, minRight = 0.0f, maxRight = 0.0f;
    };

    /** Empties the trace; slots of `framesPerSlot` frames at `sampleRate`. */
    void start (int framesPerSlot, double sampleRate);

    /** Output frames in file order, with the knob fraction and the running speed that applied. */
    void add (const float* left, const float* right, int numFrames, float targetSpeed, float runningSpeed);

    /** Replaces the running speed of slot `index` (when the processor reports its own). */
    void setRunningSpeed (std::size_t index, float speed) noexcept;

    const std::vector<Slot>& getSlots() const noexcept { return slots; }
    int getFramesPerSlot() const noexcept { return framesPerSlot; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Largest absolute sample value written. */
    float getPeak() const noexcept { return peak; }

    /** Samples (both channels counted) whose magnitude exceeded full scale. */
    std::int64_t getClippedSamples() const noexcept { return clipped; }

private:
    std::vector<Slot> slots;
    int framesPerSlot = 400;
    double sampleRate = 48000.0;
    int framesInLastSlot = 0;
    float peak = 0.0f;
    std::int64_t clipped = 0;
};
} // namespace tarnwick
