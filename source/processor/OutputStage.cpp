// OutputStage: see the header.
#include "processor/OutputStage.h"

#include "engines/DspHelpers.h"
#include "processor/SpeedShaper.h"

#include <cmath>

namespace tarnwick
{
float OutputStage::mixFraction (float percent) noexcept
{
    // A host can send NaN (the framework passes it on as the raw value); it counts as the
    // default, as a non-finite speed counts as normal speed.
    const float fraction = SpeedShaper::percentFraction (percent);
    return std::isfinite (fraction) ? fraction : 1.0f;
}

float OutputStage::outputGain (float decibels) noexcept
{
    if (decibels == 0.0f)
        return 1.0f;

    if (decibels > -100.0f)
        return powf (10.0f, decibels * 0.05f);

    return 0.0f;
}

float OutputStage::bypassAmount (float raw) noexcept
{
    // As the framework's own reading of the switch has it.
    return std::isfinite (raw) ? raw : 0.0f;
}

void OutputStage::prepare (double sampleRate, float mixPercent, float outputDb, float bypassRaw) noexcept
{
    declickAmount = 0.0f;
    declickStep = static_cast<float> (1.0 / (0.005 * sampleRate));
    lastOutput[0] = lastOutput[1] = 0.0f;

    const int rampLength = samplesFor (0.005, sampleRate);

    for (auto* ramp : { &mixRamp, &gainRamp, &bypassRamp })
        ramp->length = rampLength;

    mixRamp.setAtRest (mixFraction (mixPercent));
    gainRamp.setAtRest (outputGain (outputDb));
    bypassRamp.setAtRest (bypassAmount (bypassRaw));
}

void OutputStage::setTargets (float mixPercent, float outputDb, float bypassRaw) noexcept
{
    mixRamp.setTarget (mixFraction (mixPercent));
    gainRamp.setTarget (outputGain (outputDb));
    bypassRamp.setTarget (bypassAmount (bypassRaw));
}

void OutputStage::holdLastOutputForDeclick() noexcept
{
    // An overflowed last pair (absurd input) fades from silence.
    for (int c = 0; c < 2; ++c)
        heldOutput[c] = std::isfinite (lastOutput[c]) ? lastOutput[c] : 0.0f;
    declickAmount = 1.0f;
}

bool OutputStage::isNeutral() const noexcept
{
    return mixRamp.countdown == 0 && mixRamp.value == 1.0f && gainRamp.countdown == 0 && gainRamp.value == 1.0f
           && bypassRamp.countdown == 0 && bypassRamp.value == 0.0f && ! (declickAmount > 0.0f);
}

bool OutputStage::isWetHeard() const noexcept
{
    return mixRamp.value != 0.0f && gainRamp.value != 0.0f && bypassRamp.value != 1.0f;
}

void OutputStage::finishNeutralRun (StereoSample last) noexcept
{
    lastOutput[0] = last.left;
    lastOutput[1] = last.right;
    declickAmount = 0.0f;
}
} // namespace tarnwick
