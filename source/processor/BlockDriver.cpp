// The audio thread's side of TarnwickProcessor: preparation, and the one block driver behind
// processBlock and processBlockBypassed. Per block it takes the parameters, watches the host
// transport and sets the engine and ramp targets; per sample it runs the engine frame and
// applies Mix, Output, Bypass, the post-restart declick and the display feed.
// Never allocates, locks or waits.
#include "processor/TarnwickProcessor.h"

#include "engines/DspHelpers.h"
#include "processor/SpeedShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
/** A choice parameter's raw value as an index: truncated toward zero, limited to 0..last. */
int choiceIndex (float raw, int last) noexcept
{
    if (! (raw >= 0.0f)) // also catches NaN
        return 0;

    return raw >= static_cast<float> (last) ? last : static_cast<int> (raw);
}

/** A host's non-finite sample enters the engines as silence: one NaN would otherwise stay in
    the engines' filter and phase state and spoil every later sample until a restart. */
float finiteInput (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The Mix fraction. A host can send NaN (the framework passes it on as the raw value); it
    counts as the default 100 %, as a non-finite speed counts as normal speed. */
float mixFraction (float percent) noexcept
{
    const float fraction = SpeedShaper::percentFraction (percent);
    return std::isfinite (fraction) ? fraction : 1.0f;
}

/** The raw Bypass value; NaN counts as off, as the framework's own reading of the switch has it. */
float bypassAmount (float raw) noexcept
{
    return std::isfinite (raw) ? raw : 0.0f;
}

/** Output gain: exactly 1 at 0 dB (so no multiplication happens), silence at -100 dB and below. */
float outputGain (float decibels) noexcept
{
    if (decibels == 0.0f)
        return 1.0f;

    if (decibels > -100.0f)
        return powf (10.0f, decibels * 0.05f);

    return 0.0f;
}

/** Wet, scaled, bypassed and declicked output of one channel. Exact 0 and 1 select a signal
    unchanged instead of blending. */
float mixChannel (float wet, float dry, float mix, float gain, float bypass, float declick, float held) noexcept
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
} // namespace

void TarnwickProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    enginePrepared = true;
    displayHistory.prepare (sampleRate);

    declickAmount = 0.0f;
    declickStep = static_cast<float> (1.0 / (0.005 * sampleRate));
    lastOutput[0] = lastOutput[1] = 0.0f;

    // Reported once here and never moved while processing.
    setLatencySamples (engine.getLatency());

    setRampsAtCurrentSettings (sampleRate);

    transportKnown = false;
    expectedPositionValid = false;
}

void TarnwickProcessor::setRampsAtCurrentSettings (double sampleRate) noexcept
{
    const int rampLength = dsp::samplesFor (0.005, sampleRate);

    for (auto* ramp : { &mixRamp, &gainRamp, &bypassRamp })
        ramp->length = rampLength;

    mixRamp.setAtRest (mixFraction (mixValue->load()));
    gainRamp.setAtRest (outputGain (outputValue->load()));
    bypassRamp.setAtRest (bypassAmount (bypassValue->load()));
}

TarnwickProcessor::TransportChange TarnwickProcessor::readTransport (int numSamples) noexcept
{
    auto* host = getPlayHead();

    if (host == nullptr)
        return TransportChange::none;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return TransportChange::none;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        engine.loop.setTempo (std::clamp (*bpm, 20.0, 400.0));

    const bool playing = position->getIsPlaying();
    auto change = transportKnown && playing != wasPlaying ? TransportChange::startOrStop : TransportChange::none;

    if (const auto time = position->getTimeInSamples(); time.hasValue())
    {
        if (playing)
        {
            // Distances and the next position without signed overflow, whatever the host reports.
            const auto t = *time;
            const auto distance = t > expectedPosition ? static_cast<std::uint64_t> (t) - static_cast<std::uint64_t> (expectedPosition)
                                                       : static_cast<std::uint64_t> (expectedPosition) - static_cast<std::uint64_t> (t);

            // A host pre-rolling before the timeline's start reports position 0 (negative times
            // are clamped) for several playing blocks, then a position up to one block on: that
            // is the run-up to the material, not a jump. Nor is any position held while playing.
            const bool held = t == previousPosition;
            const bool leavesZero = previousPosition == 0 && t > 0 && t < expectedPosition;

            if (wasPlaying && expectedPositionValid && distance > 1 && ! held && ! leavesZero)
                change = TransportChange::jump;

            expectedPosition = t > std::numeric_limits<std::int64_t>::max() - numSamples ? std::numeric_limits<std::int64_t>::max()
                                                                                         : t + numSamples;
            previousPosition = t;
            expectedPositionValid = true;
        }
        else
        {
            expectedPositionValid = false;
        }
    }
    else
    {
        expectedPositionValid = false;
    }

    wasPlaying = playing;
    transportKnown = true;
    return change;
}

void TarnwickProcessor::holdLastOutputForDeclick() noexcept
{
    // The declick fades from the last pair; an overflowed one (absurd input) fades from silence.
    for (int c = 0; c < 2; ++c)
        heldOutput[c] = std::isfinite (lastOutput[c]) ? lastOutput[c] : 0.0f;
    declickAmount = 1.0f;
}

void TarnwickProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const bool stateLoaded = resetRequested.exchange (false);
    const auto transport = readTransport (numSamples);

    if (stateLoaded || transport == TransportChange::jump)
    {
        // A new state, or material from another place in the song: everything starts afresh.
        engine.reset();
        displayHistory.restart();
        holdLastOutputForDeclick();
    }
    else if (transport == TransportChange::startOrStop)
    {
        // What the host delivered before a start (its pre-roll) or a stop is the same stream:
        // the histories keep it and only the motion restarts. The output jumps only when a
        // drag, a loop or the processed spectrum was heard in it (not fully dry, muted or
        // bypassed); otherwise it runs on unchanged.
        const bool wetHeard = mixRamp.value != 0.0f && gainRamp.value != 0.0f && bypassRamp.value != 1.0f;
        const bool outputMayJump = wetHeard && engine.isMotionHeard();
        engine.restartMotion();
        displayHistory.restart();

        if (outputMayJump)
            holdLastOutputForDeclick();
    }

    const float knob = SpeedShaper::percentFraction (speedValue->load());

    auto& loop = engine.loop;
    loop.setSyncToTempo (loopTimingValue->load() < 0.5f);
    loop.setDivision (choiceIndex (loopDivisionValue->load(), 5));

    if (const float ms = loopMsValue->load(); std::isfinite (ms))
        loop.setFreeLength (static_cast<double> (std::clamp (ms, 20.0f, 8000.0f)));

    engine.setSpeed (SpeedShaper::shapedSpeed (knob, tensionValue->load()));
    engine.setMode (choiceIndex (modeValue->load(), 2));

    mixRamp.setTarget (mixFraction (mixValue->load()));
    gainRamp.setTarget (outputGain (outputValue->load()));
    bypassRamp.setTarget (bypassed ? 1.0f : bypassAmount (bypassValue->load()));

    // The feed restarts on the edge where an editor opened, so its picture starts fresh.
    const bool displayOn = displayHistory.enabled.load() != 0;

    if (displayOn && ! displayHistory.wasEnabled)
        displayHistory.restart();

    displayHistory.wasEnabled = displayOn;

    if (buffer.getNumChannels() < 2)
        return;

    // Before the first preparation the engines have no buffers: the frame's weights are all 0
    // and the history is empty, so the output is silence.
    if (! enginePrepared)
    {
        buffer.clear (0, 0, numSamples);
        buffer.clear (1, 0, numSamples);
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // Mix 100 %, 0 dB and no bypass, all at rest, and no declick: the output is the engine
    // frame's output as it is (no multiplication), and it stays so for the whole block since
    // the targets only change between blocks.
    const bool neutral = mixRamp.countdown == 0 && mixRamp.value == 1.0f && gainRamp.countdown == 0
                         && gainRamp.value == 1.0f && bypassRamp.countdown == 0 && bypassRamp.value == 0.0f
                         && ! (declickAmount > 0.0f);

    // The engine frame runs a short run of samples at a time (each engine over the whole run,
    // which gives the same result as sample by sample, since they are independent); the mix
    // then walks the run sample by sample.
    constexpr int runLength = TapeEngine::maxBlockSize;
    float inLeft[runLength], inRight[runLength], wetLeft[runLength], wetRight[runLength];
    float dryLeft[runLength], dryRight[runLength], rates[runLength];

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = std::min (runLength, numSamples - start);
        float* outLeft = left + start;
        float* outRight = right + start;

        for (int i = 0; i < n; ++i)
        {
            inLeft[i] = finiteInput (outLeft[i]);
            inRight[i] = finiteInput (outRight[i]);
        }

        if (neutral)
        {
            // The frame's output is the block's output: written straight into the buffer.
            engine.processBlock (inLeft, inRight, outLeft, outRight, dryLeft, dryRight, rates, n);

            if (displayOn)
                for (int i = 0; i < n; ++i)
                    displayHistory.push (rates[i], knob, outLeft[i], outRight[i]);

            continue;
        }

        engine.processBlock (inLeft, inRight, wetLeft, wetRight, dryLeft, dryRight, rates, n);

        for (int i = 0; i < n; ++i)
        {
            const float m = mixRamp.next();
            const float g = gainRamp.next();
            const float b = bypassRamp.next();

            const float outL = mixChannel (wetLeft[i], dryLeft[i], m, g, b, declickAmount, heldOutput[0]);
            const float outR = mixChannel (wetRight[i], dryRight[i], m, g, b, declickAmount, heldOutput[1]);

            lastOutput[0] = outL;
            lastOutput[1] = outR;
            outLeft[i] = outL;
            outRight[i] = outR;

            if (displayOn)
                displayHistory.push (rates[i], knob, outL, outR);

            declickAmount = std::max (declickAmount - declickStep, 0.0f);
        }
    }

    if (neutral)
    {
        if (numSamples > 0)
        {
            lastOutput[0] = left[numSamples - 1];
            lastOutput[1] = right[numSamples - 1];
        }

        declickAmount = 0.0f;
    }
}
