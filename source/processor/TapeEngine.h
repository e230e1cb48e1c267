// TapeEngine: the processor's one DSP object. Runs the Classic, Modern and Loop engines on
// every stereo sample, whatever the mode, and crossfades between them with three mode
// weights, so a mode change is a 20 ms fade between live engines, never a restart.
// Owned by TarnwickProcessor; used only on the audio thread (prepare in the host's
// preparation call). Holds no locks and no atomics.
#pragma once

#include "engines/StereoSample.h"
#include "engines/spectral/SpectralEngine.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "processor/LinearRamp.h"
#include "processor/ParameterFacts.h"

namespace tarnwick
{
class TapeEngine
{
public:
    /** Spectral engine first (it fixes the frame size N), then Classic (30 s) and Loop with N;
        the mode weights at rest on full Classic with 20 ms fades. Allocates. */
    void prepare (double sampleRate);

    /** Restarts the three engines (Classic, Modern, Loop); the mode weights are left alone, so
        a transport restart never interrupts a mode crossfade. */
    void reset() noexcept;

    /** Restarts the three engines' motion (Classic, Modern, Loop) and keeps their input
        histories, so the input already delivered stays heard and read: at full speed the
        output runs on without a break. The mode weights are left alone, as by reset. */
    void restartMotion() noexcept;

    /** True when the latest output carried an engine whose output is not its plain delayed
        input (a drag, a loop or the processed spectrum, or its fade): only then can a motion
        restart make the output jump. */
    bool isMotionHeard() const noexcept;

    /** The shaped speed, passed unchanged to Classic, Modern and Loop, in that order. */
    void setSpeed (float shapedSpeed) noexcept;

    /** New weight targets: the mode's engine fades to 1, the others to 0 (re-sending the same
        mode is free). */
    void setMode (tarnwick::Mode mode) noexcept;

    /** One stereo sample through all three engines, blended by the mode weights. Inline, with
        the Classic and Loop engines' own per-sample paths, into the block driver's loop. */
    StereoSample processSample (float inL, float inR) noexcept;

    /** Run length processBlock works in (its scratch space is on the stack). */
    static constexpr int maxBlockSize = 64;

    /** `count` stereo samples, the same as processSample on each in turn,
        with the Classic engine's dry pair and rate after each sample (its delayedInput and
        currentRate, as float). The engines are independent of one another, so each runs over
        the whole run at a time. */
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, float* dryL, float* dryR,
                       float* rates, int count) noexcept;

    /** out[i] = in[i] where it is finite, else 0 (a host's non-finite sample enters the
        engines as silence), `count` samples in vectors; the same bits as one by one. */
    static void finiteInputs (const float* in, float* out, int count) noexcept;

    /** The plug-in's latency after prepare: the spectral engine's frame size. */
    int getLatency() const noexcept { return modern.getFftSize(); }

private:
    /** Steps 2 to 5 of a sample: the mode weights move on and pick or blend the three pairs. */
    StereoSample blend (StereoSample c, StereoSample m, StereoSample l) noexcept;

public:
    ClassicEngine classic;
    SpectralEngine modern;
    LoopEngine loop;
    LinearRamp classicWeight;
    LinearRamp modernWeight;
    LinearRamp loopWeight;
};

inline StereoSample TapeEngine::processSample (float inL, float inR) noexcept
{
    const auto c = classic.processSample (inL, inR);
    const auto m = modern.processSample (inL, inR);
    const auto l = loop.processSample (inL, inR);
    return blend (c, m, l);
}

inline StereoSample TapeEngine::blend (StereoSample c, StereoSample m, StereoSample l) noexcept
{
    const float wC = classicWeight.next();
    const float wM = modernWeight.next();
    const float wL = loopWeight.next();
    const float sum = wC + wM + wL;

    // Full Classic returns the Classic pair whether or not the three agree, so it is tested
    // first: the comparison below then costs nothing in the default mode.
    if (wC == 1.0f)
        return c;

    // At full speed with nothing playing every engine returns the delayed input: a mode
    // change there must be inaudible, bit for bit.
    if (c.left == m.left && c.left == l.left && c.right == m.right && c.right == l.right)
        return c;

    if (wM == 1.0f)
        return m;
    if (wL == 1.0f)
        return l;

    if (! (sum > 0.0f))
        return {};

    // Normalised blend: keeps the level while a second change interrupts a first.
    const float gC = wC / sum;
    const float gM = wM / sum;
    const float gL = wL / sum;
    return { c.left * gC + m.left * gM + l.left * gL, c.right * gC + m.right * gM + l.right * gL };
}
} // namespace tarnwick
