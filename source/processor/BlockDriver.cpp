// The audio thread's side of TarnwickProcessor: preparation, and the one block driver behind
// processBlock and processBlockBypassed. Per block it takes the parameters, watches the host
// transport and sets the engine and ramp targets; per sample it runs the engine frame and
// applies Mix, Output, Bypass, the post-restart declick and the display feed.
// Never allocates, locks or waits.
#include "processor/TarnwickProcessor.h"

#include "processor/ParameterFacts.h"
#include "processor/SpeedShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tarnwick
{
namespace
{
/** A choice parameter's raw value as an index: truncated toward zero, limited to 0..last. */
int choiceIndex (float raw, int last) noexcept
{
    if (! (raw >= 0.0f)) // also catches NaN
        return 0;

    return raw >= static_cast<float> (last) ? last : static_cast<int> (raw);
}

} // namespace

void TarnwickProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    enginePrepared = true;
    displayHistory.prepare (sampleRate);

    // The ramps start at the current settings without gliding.
    output.prepare (sampleRate, mixValue->load(), outputValue->load(), bypassValue->load());

    // Reported once here and never moved while processing.
    setLatencySamples (engine.getLatency());

    transport.forget();
}

TransportWatcher::Change TarnwickProcessor::readTransport (int numSamples) noexcept
{
    auto* host = getPlayHead();

    if (host == nullptr)
        return TransportWatcher::Change::none;

    const auto position = host->getPosition();

    if (! position.hasValue())
        return TransportWatcher::Change::none;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        engine.loop.setTempo (std::clamp (*bpm, tarnwick::ParameterFacts::lowestTempo,
                                          tarnwick::ParameterFacts::highestTempo));

    std::optional<std::int64_t> time;
    if (const auto t = position->getTimeInSamples(); t.hasValue())
        time = *t;

    return transport.update (position->getIsPlaying(), time, numSamples);
}

void TarnwickProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const bool stateLoaded = resetRequested.exchange (false);
    const auto change = readTransport (numSamples);

    if (stateLoaded || change == TransportWatcher::Change::jump)
    {
        // A new state, or material from another place in the song: everything starts afresh.
        engine.reset();
        displayHistory.restart();
        output.holdLastOutputForDeclick();
    }
    else if (change == TransportWatcher::Change::startOrStop)
    {
        // What the host delivered before a start (its pre-roll) or a stop is the same stream:
        // the histories keep it and only the motion restarts. The output jumps only when a
        // drag, a loop or the processed spectrum was heard in it (not fully dry, muted or
        // bypassed); otherwise it runs on unchanged.
        const bool outputMayJump = output.isWetHeard() && engine.isMotionHeard();
        engine.restartMotion();
        displayHistory.restart();

        if (outputMayJump)
            output.holdLastOutputForDeclick();
    }

    namespace facts = tarnwick::ParameterFacts;
    const float knob = SpeedShaper::percentFraction (speedValue->load());

    auto& loop = engine.loop;
    loop.setSyncToTempo (loopTimingValue->load() < 0.5f);
    loop.setDivision (choiceIndex (loopDivisionValue->load(), facts::loopDivision.lastIndex()));

    if (const float ms = loopMsValue->load(); std::isfinite (ms))
        loop.setFreeLength (static_cast<double> (std::clamp (ms, facts::loopMs.start, facts::loopMs.end)));

    engine.setSpeed (SpeedShaper::shapedSpeed (knob, tensionValue->load()));
    engine.setMode (tarnwick::modeFromIndex (choiceIndex (modeValue->load(), facts::mode.lastIndex())));

    output.setTargets (mixValue->load(), outputValue->load(), bypassed ? 1.0f : bypassValue->load());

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
    const bool neutral = output.isNeutral();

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

        // A host's non-finite sample enters the engines as silence: one NaN would otherwise
        // stay in the engines' filter and phase state and spoil every later sample until a restart.
        TapeEngine::finiteInputs (outLeft, inLeft, n);
        TapeEngine::finiteInputs (outRight, inRight, n);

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
            const auto out = output.process ({ wetLeft[i], wetRight[i] }, { dryLeft[i], dryRight[i] });
            outLeft[i] = out.left;
            outRight[i] = out.right;

            if (displayOn)
                displayHistory.push (rates[i], knob, out.left, out.right);
        }
    }

    if (neutral && numSamples > 0)
        output.finishNeutralRun ({ left[numSamples - 1], right[numSamples - 1] });
}
} // namespace tarnwick
