// LoopEngine: the Loop mode. When the speed leaves exactly 1 it captures the slice of input
// that ends just before the live sample (a note value at the tempo, or a free length) and
// repeats it at the ramped speed with Catmull-Rom reads and a smoothed seam, faded in over
// the live signal; back at exactly 1 it fades out and re-arms. Owned by TapeEngine. prepare
// runs in the host's prepare call (it allocates); the rest runs on the audio thread and
// never allocates, locks or throws.
#pragma once

#include "engines/StereoSample.h"
#include "engines/time/LoopSteadyLanes.h"
#include "engines/time/StereoPair.h"
#include "engines/time/TapeHistory.h"
#include "processor/LinearRamp.h"

#include <cstdint>
#include <vector>

namespace tarnwick
{
class LoopEngine
{
public:
    /** Sizes the history and the slice buffer (up to 12 s), derives the ramp lengths and the
        DC blocker pole, then resets. `newLatency` is used unchanged. Allocates. */
    void prepare (double newSampleRate, int newLatency);

    /** prepare, with the steady run's lanes on `lanes` (one of runnableSteadyLanes) rather
        than on the set chosen for this processor. */
    void prepare (double newSampleRate, int newLatency, const loopkernels::SteadyLaneKernels& lanes);

    /** Stops any loop and re-arms, without reallocating. The settings are kept. */
    void reset() noexcept;

    /** The same, but the history stays: the engine is idle and armed as if it had been all
        along, so a capture made next takes the input already delivered. */
    void restartMotion() noexcept;

    /** Shaped speed (non-finite counts as 1, clamped to 0..1): a step from exactly 1 to below
        1 requests a capture, exactly 1 fades the loop out; the value sets the playback rate. */
    void setSpeed (float speed) noexcept;

    /** One stereo sample in, one out. Inline: idle and armed, the engine costs a write and a read. */
    StereoSample processSample (float inL, float inR) noexcept;

    /** `count` samples at once, the same as processSample on each in turn. */
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

    /** Settings, stored as given and used at the next capture. */
    void setTempo (double bpm) noexcept { tempoBpm = bpm; }
    void setSyncToTempo (bool shouldSync) noexcept { syncToTempo = shouldSync; }
    void setDivision (int index) noexcept { divisionIndex = index; }
    void setFreeLength (double ms) noexcept { freeLengthMs = ms; }

    bool isPlaying() const noexcept { return playing; }
    bool isCaptureRequested() const noexcept { return captureRequested; }
    std::uint64_t getLoopLength() const noexcept { return loopLength; }
    std::int64_t getCaptureStart() const noexcept { return captureStart; }
    std::uint64_t getMaxLoopLength() const noexcept { return maxLoopLength; }
    std::uint64_t getCopiedCount() const noexcept { return copiedCount; }
    double getPlayPosition() const noexcept { return playPos; }
    double getMotionGain() const noexcept { return motionGain; }
    float getWetWeight() const noexcept { return wetRamp.value; }
    float getPlaybackRate() const noexcept { return speedRamp.value; }
    int getLatency() const noexcept { return latency; }
    int getSeamFadeLength() const noexcept { return seamFadeLength; }

private:
    /** Length of a slice captured now, from the settings, clamped to 8 .. maxLoopLength. */
    std::uint64_t sliceLength() const noexcept;

    /** Slice sample at position `r` (0 .. loopLength - 1): copied part from the slice
        buffer, the rest still from the history. */
    float loopSample (int channel, std::uint64_t r) const noexcept;

    void setRampsAtRest() noexcept;

    /** Idle and armed with the ramps at rest: the output is the live pair and nothing else
        moves, which holds until the next setSpeed. */
    bool isIdleAndArmed() const noexcept
    {
        return ! playing && ! captureRequested && lastSpeed == 1.0f && wetRamp.countdown == 0 && wetRamp.value == 0.0f
               && speedRamp.countdown == 0;
    }

    /** Moves up to 16 more slice samples from the history into the slice buffer. */
    void copySome() noexcept;

    /** The four neighbours i - 1 .. i + 2 of slice position i (wrapping) and the slice's last
        and first samples, through loopSample: the slow path, while copying or near the wrap. */
    void gatherNeighbours (std::uint64_t i, StereoPair (&p)[4], float& lastL, float& lastR, float& firstL,
                           float& firstR) const noexcept;

    /** processBlock's short path: `count` samples of steady looping (see there). */
    void playSteadily (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

    /** Steps 2 to 7 of a sample that is not idle and armed (capturing, looping or fading out). */
    StereoSample activeSample (float liveL, float liveR) noexcept;

    double sampleRate = 48000.0;
    double tempoBpm = 120.0;
    double freeLengthMs = 250.0;
    double playPos = 0.0;
    double motionGain = 1.0;
    double gainStep = 0.0;
    double dcCoeff = 0.0;
    int latency = 1024;
    int divisionIndex = 2;
    int seamFadeLength = 240;
    int seamCounter = 0;
    bool syncToTempo = true;
    bool playing = false;
    bool captureRequested = false;
    float lastSpeed = 1.0f;
    TapeHistory history;
    std::int64_t captureStart = 0;
    std::uint64_t maxLoopLength = 0;
    std::uint64_t loopLength = 0;
    std::uint64_t copiedCount = 0;
    LinearRamp speedRamp;
    LinearRamp wetRamp;
    std::vector<float> loopBuffer[2];
    StereoPair dcInput = StereoPair::both (0.0);    // previous DC blocker input, left and right
    StereoPair dcOutput = StereoPair::both (0.0);   // previous (stored) DC blocker output
    StereoPair seamOffset = StereoPair::both (0.0); // jump removed after a capture

    // Derived per prepare / per capture, to spare the hot path a few operations.
    StereoPair dcCoeffPair = StereoPair::both (0.0); // dcCoeff for both channels
    double seamWidth = 1.0;                          // min (loopLength x 0.125, 0.005 x sampleRate)

    // While idle and armed the DC blocker's state is the live pair of every sample. Rather
    // than storing it each sample, the flag says so and the next active sample takes the pair
    // from the history.
    bool dcFollowsLive = false;

    const loopkernels::SteadyLaneKernels* steadyLanes = &loopkernels::runnableSteadyLanes (0);
};

inline StereoSample LoopEngine::processSample (float inL, float inR) noexcept
{
    history.write (inL, inR);
    float liveL, liveR;
    history.readBehind (static_cast<std::uint64_t> (static_cast<std::int64_t> (latency)), liveL, liveR);

    if (isIdleAndArmed())
    {
        dcFollowsLive = true;
        return { liveL, liveR };
    }

    return activeSample (liveL, liveR);
}
} // namespace tarnwick
