// ClassicEngine: the Classic mode, a tape drag. Keeps the input in a TapeHistory and, while
// the speed is below 1, plays it back through a read head moving at the ramped rate with
// windowed-sinc interpolation; back at exactly 1 it crossfades to live timing and goes idle.
// Owned by TapeEngine. prepare runs in the host's prepare call (it allocates); everything
// else runs on the audio thread and never allocates, locks or throws.
#pragma once

#include "engines/StereoSample.h"
#include "engines/time/ClassicBatchSums.h"
#include "engines/time/StereoPair.h"
#include "engines/time/TapeHistory.h"

#include <cstdint>

namespace tarnwick
{
class ClassicEngine
{
public:
    static constexpr int sincPhases = 1024; // table rows are 0 .. sincPhases
    static constexpr int sincTaps = 16;     // taps k = -7 .. 8
    static constexpr int firstTap = -7;

    /** Sizes the history for `maxSeconds` plus the latency, derives the lengths, the DC
        blocker pole and the sinc table, then resets. Allocates. */
    void prepare (double newSampleRate, double maxSeconds, int latencyHint);

    /** prepare, with the steady drag's batch sums on `sums` (one of runnableBatchSums) rather
        than on the set chosen for this processor. */
    void prepare (double newSampleRate, double maxSeconds, int latencyHint, const classickernels::BatchSumKernels& sums);

    /** Back to Idle without reallocating. */
    void reset() noexcept;

    /** Back to Idle as an engine that had been idle all along: the drag, re-anchor and return
        stop, while the history (and with it the dry signal) stays, so a drag started next reads
        the input already delivered as its past. */
    void restartMotion() noexcept;

    /** Takes the shaped speed (non-finite counts as 1, clamped to 0..1) as the rate target. */
    void setSpeed (float speed) noexcept;

    /** One stereo sample in, one out. Inline: idle, the engine costs a write and a read. */
    StereoSample processSample (float inL, float inR) noexcept;

    /** `count` samples at once, the same as processSample on each in turn: the outputs, the
        dry pairs (delayedInput after each sample) and the rates (currentRate, as float). */
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, float* dryL, float* dryR,
                       float* rates, int count) noexcept;

    /** After processSample: the input of `latency` samples ago (the aligned dry signal),
        0 while the history does not reach that far. */
    float delayedInput (int channel) const noexcept { return delayed[channel]; }

    /** The ramped playback rate after the latest processSample. */
    double currentRate() const noexcept { return motion.rate; }

    int getLatency() const noexcept { return latency; }
    std::uint64_t getBufferSize() const noexcept { return history.getBufferSize(); }
    int getRampLength() const noexcept { return rampLength; }
    int getFadeLength() const noexcept { return fadeLength; }
    bool isDragging() const noexcept { return dragging; }
    bool isReturning() const noexcept { return returning; }
    bool isReanchoring() const noexcept { return reanchoring; }
    double getReadPosition() const noexcept { return motion.readPos; }
    double getMotionGain() const noexcept { return motion.motionGain; }

    /** Row `phase` (0 .. sincPhases) of the interpolation kernel, sincTaps floats. */
    const float* getSincRow (int phase) const noexcept { return sincTable[phase]; }

private:
    /** What every dragging sample moves: the rate ramp, the head, the fades and the DC
        blocker. Kept together so that a run can hold it in registers and hand it back to the
        engine in one assignment. */
    struct Motion
    {
        double motionGain = 1.0;
        double rate = 1.0;
        double readPos = 0.0;
        double entryFade = 0.0;
        int rampCountdown = 0;
        StereoPair dcInput = StereoPair::both (0.0);  // previous DC blocker input, left and right
        StereoPair dcOutput = StereoPair::both (0.0); // previous (stored) DC blocker output

        /** One sample of the rate ramp (the LinearRamp rule in double precision): the last
            step lands exactly on the target. */
        void stepRate (double step, double target) noexcept
        {
            if (rampCountdown > 0)
            {
                rate += step;

                if (--rampCountdown == 0)
                    rate = target;
            }
        }
    };

    void buildSincTable();

    /** A return to live timing starts on this sample (tested only while no crossfade runs). */
    bool returnDue (const Motion& m) const noexcept { return m.rampCountdown == 0 && rateTarget == 1.0; }

    /** The head at this lag behind sample n is about to fall out of the ring: re-anchor. */
    bool reanchorDue (const Motion& m, std::int64_t n) const noexcept
    {
        return static_cast<double> (n) - m.readPos > reanchorLag;
    }

    /** Idle -> Dragging: the head starts at the live position. */
    void startDrag() noexcept;

    /** Steps 3 to 10 of a sample that is not idle: starts a drag where one begins, then runs a
        steady or a crossfading drag sample. */
    StereoSample dragSample (float liveL, float liveR) noexcept;

    /** Steps 5 to 9 of a steady dragging sample (no crossfade running or starting, so e = 0),
        given the head's sums: the one steady step of the sample-by-sample and the batched
        paths. `poleProduct` is the DC blocker's pole times m's stored output, carried from one
        step to the next. Defined with the kernels. */
    StereoPair steadyStep (Motion& m, StereoPair& poleProduct, StereoPair sums, StereoPair live) const noexcept;

    /** Steps 5 to 10 in full: starts, runs and ends the return and re-anchor crossfades. */
    StereoSample crossfadeDragSample (float liveL, float liveR) noexcept;

    double anchorPos = 0.0;
    double sampleRate = 48000.0;
    double rateTarget = 1.0;
    double rateStep = 0.0;
    double dcCoeff = 0.0;
    Motion motion; // motionGain, rate, readPos, entryFade, rampCountdown, dcInput, dcOutput
    int latency = 1536;
    int rampLength = 240;
    int fadeLength = 960;
    int fadeCounter = 0;
    bool dragging = false;
    bool returning = false;
    bool reanchoring = false;
    TapeHistory history;
    const classickernels::BatchSumKernels* batchKernels = &classickernels::runnableBatchSums (0);
    alignas (16) float sincTable[sincPhases + 1][sincTaps] = {};

    // Derived once per prepare / kept per sample, to spare the hot path a division and a
    // second history lookup.
    double gainStep = 1.0 / 240.0;                   // 1 / rampLength
    double reanchorLag = 0.0;                        // bufferSize - fadeLength - 32: lag that starts a re-anchor
    StereoPair dcCoeffPair = StereoPair::both (0.0); // dcCoeff for both channels
    float delayed[2] = { 0.0f, 0.0f };               // live pair of the latest processSample

    // While idle the DC blocker's state is the live pair of every sample. Rather than storing
    // it each sample, the flag says so and a drag start takes the pair from the history.
    bool dcFollowsLive = false;
};

inline StereoSample ClassicEngine::processSample (float inL, float inR) noexcept
{
    history.write (inL, inR);
    history.readBehind (static_cast<std::uint64_t> (latency), delayed[0], delayed[1]);
    motion.stepRate (rateStep, rateTarget);

    if (! dragging && ! (motion.rate < 1.0))
    {
        dcFollowsLive = true;
        return { delayed[0], delayed[1] };
    }

    return dragSample (delayed[0], delayed[1]);
}
} // namespace tarnwick
