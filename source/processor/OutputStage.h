// OutputStage: the block driver's last step on every stereo sample: Mix between the engine
// frame's output and the latency-aligned dry signal, Output gain, Bypass, and the 5 ms
// declick that follows an engine restart. Takes plain values (the parameters' raw values, the
// wet and dry pairs); owned by TarnwickProcessor; prepare in the host's preparation call,
// everything else on the audio thread, without allocating.
#pragma once

#include "engines/StereoSample.h"
#include "processor/LinearRamp.h"

#include <algorithm>

namespace tarnwick
{
class OutputStage
{
public:
    /** The Mix fraction of a raw 0..100 value; NaN counts as the default 100 %. */
    static float mixFraction (float percent) noexcept;

    /** Output gain of a raw decibel value: exactly 1 at 0 dB (so no multiplication happens),
        10 ^ (dB x 0.05) above -100 dB, silence at -100 dB and below. */
    static float outputGain (float decibels) noexcept;

    /** The raw Bypass value; NaN counts as off. */
    static float bypassAmount (float raw) noexcept;

    /** 5 ms ramps at rest on the given raw settings, no declick, the last output silence. */
    void prepare (double sampleRate, float mixPercent, float outputDb, float bypassRaw) noexcept;

    /** New ramp targets from the raw settings (re-sending the same ones is free). */
    void setTargets (float mixPercent, float outputDb, float bypassRaw) noexcept;

    /** An engine restart: the output fades over 5 ms from the last pair put out (or from
        silence where that pair is not finite) to the new signal. */
    void holdLastOutputForDeclick() noexcept;

    /** Mix 100 %, 0 dB and no Bypass, all at rest, and no declick: the output is the wet
        signal as it is, and stays so until the next setTargets or restart. */
    bool isNeutral() const noexcept;

    /** True when anything of the wet signal reaches the output (not Mix 0, muted or bypassed). */
    bool isWetHeard() const noexcept;

    /** One stereo sample: the ramps move on, then Mix, gain, Bypass and declick. */
    StereoSample process (StereoSample wet, StereoSample dry) noexcept;

    /** After a neutral run, whose output was the wet signal: `last` is its last pair. */
    void finishNeutralRun (StereoSample last) noexcept;

    /** Weight of the held pair in the output (1 right after a restart, 0 at rest). */
    float getDeclickAmount() const noexcept { return declickAmount; }

    LinearRamp mixRamp;
    LinearRamp gainRamp;
    LinearRamp bypassRamp;

private:
    static float mixChannel (float wet, float dry, float mix, float gain, float bypass, float declick, float held) noexcept;

    float declickAmount = 0.0f;
    float declickStep = 0.0f;
    float lastOutput[2] = { 0.0f, 0.0f };
    float heldOutput[2] = { 0.0f, 0.0f };
};

/** One channel. Exact 0 and 1 select a signal unchanged instead of blending. */
inline float OutputStage::mixChannel (float wet, float dry, float mix, float gain, float bypass, float declick, float held) noexcept
{
    float y;

    if (mix == 1.0f)
        y = wet;
    else if (mix == 0.0f)
        y = dry;
    else
        y = (wet - dry) * mix + dry;

    if (gain != 1.0f)
        y = y * gain;

    if (bypass == 1.0f)
        y = dry;
    else if (bypass != 0.0f)
        y = y + (dry - y) * bypass;

    if (declick > 0.0f)
        y = (1.0f - declick) * y + declick * held;

    return y;
}

inline StereoSample OutputStage::process (StereoSample wet, StereoSample dry) noexcept
{
    const float m = mixRamp.next();
    const float g = gainRamp.next();
    const float b = bypassRamp.next();

    const float left = mixChannel (wet.left, dry.left, m, g, b, declickAmount, heldOutput[0]);
    const float right = mixChannel (wet.right, dry.right, m, g, b, declickAmount, heldOutput[1]);

    lastOutput[0] = left;
    lastOutput[1] = right;
    declickAmount = std::max (declickAmount - declickStep, 0.0f);
    return { left, right };
}
} // namespace tarnwick
