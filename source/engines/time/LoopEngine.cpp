// LoopEngine: see the header. Per-sample engine arithmetic in double, audio in single.
#include "engines/time/LoopEngine.h"

#include "engines/DspHelpers.h"
#include "engines/time/StereoPair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick
{
namespace
{
constexpr int copyPerSample = 16; // slice samples moved out of the history per call

/** The seam window's weight H at playPos: near the wrap the output leans toward the mean of
    the slice's ends. Outside the window u is exactly 1, without a division. */
inline double seamWeight (double playPos, double length, double width) noexcept
{
    const double dist = std::min (playPos, length - playPos);
    const double u = dist >= width ? 1.0 : std::clamp (dist / width, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

/** Catmull-Rom through the four neighbours p[0..3] (positions i - 1 .. i + 2) at fraction f,
    blended with the slice's edge mean by the seam weight and scaled by the motion gain: the
    raw loop signal of both channels. */
inline StereoPair rawLoopSignal (const StereoPair (&p)[4], StereoPair edge, double f, double seam, double motionGain) noexcept
{
    const auto both = StereoPair::both;
    const auto a1 = both (0.5) * (p[2] - p[0]);
    const auto a2 = p[0] - both (2.5) * p[1] + both (2.0) * p[2] - both (0.5) * p[3];
    const auto a3 = both (1.5) * (p[1] - p[2]) + both (0.5) * (p[3] - p[0]);
    const auto fv = both (f);
    const auto cubic = ((a3 * fv + a2) * fv + a1) * fv + p[1];
    return both (motionGain) * (edge * both (1.0 - seam) + cubic * both (seam));
}

/** Motion gain one step toward its level: full above 2 %, falling in proportion below, at
    most gainStep per sample. A full gain above 2 % stays exactly 1, so it is left alone. */
inline void followLevel (double& motionGain, float speed, double gainStep) noexcept
{
    if (motionGain == 1.0 && static_cast<double> (speed) >= 0.02)
        return;

    const double level = static_cast<double> (speed) >= 0.02 ? 1.0 : static_cast<double> (speed) / 0.02;
    motionGain += std::clamp (level - motionGain, -gainStep, gainStep);
}
}

void LoopEngine::prepare (double newSampleRate, int newLatency)
{
    prepare (newSampleRate, newLatency, loopkernels::steadyLanesForThisProcessor());
}

void LoopEngine::prepare (double newSampleRate, int newLatency, const loopkernels::SteadyLaneKernels& lanes)
{
    steadyLanes = &lanes;
    sampleRate = newSampleRate;
    latency = newLatency;

    // Until both buffers exist no slice can be captured (maxLoopLength stays 0).
    maxLoopLength = 0;
    loopBuffer[0] = {};
    loopBuffer[1] = {};

    const double longest = std::ceil (12.0 * sampleRate);
    const auto longestSamples = longest > 0.0 && std::isfinite (longest) ? static_cast<std::uint64_t> (longest) : 0u;
    history.resize (2 * longestSamples + static_cast<std::uint64_t> (std::max (0, latency)) + 64u);
    loopBuffer[0].assign (static_cast<std::size_t> (longestSamples), 0.0f);
    loopBuffer[1].assign (static_cast<std::size_t> (longestSamples), 0.0f);
    maxLoopLength = longestSamples;

    const int rampLength = samplesFor (0.005, sampleRate);
    seamFadeLength = rampLength;
    gainStep = 1.0 / rampLength;
    dcCoeff = dcBlockerCoefficient (sampleRate);
    dcCoeffPair = StereoPair::both (dcCoeff);
    reset();
}

void LoopEngine::setRampsAtRest() noexcept
{
    speedRamp.length = samplesFor (0.005, sampleRate);
    speedRamp.setAtRest (1.0f);
    wetRamp.length = samplesFor (0.02, sampleRate);
    wetRamp.setAtRest (0.0f);
}

void LoopEngine::reset() noexcept
{
    history.reset();
    restartMotion();
    dcFollowsLive = false;
}

void LoopEngine::restartMotion() noexcept
{
    playing = captureRequested = false;
    lastSpeed = 1.0f;
    playPos = 0.0;
    loopLength = copiedCount = 0;
    captureStart = 0;
    setRampsAtRest();
    motionGain = 1.0;

    dcInput = dcOutput = seamOffset = StereoPair::both (0.0);

    seamCounter = 0;

    // As after an idle sample: a capture made next starts its DC blocker from the live pair
    // before it (silence while the history does not reach that far).
    dcFollowsLive = true;
}

void LoopEngine::setSpeed (float speed) noexcept
{
    const float h = std::isfinite (speed) ? std::clamp (speed, 0.0f, 1.0f) : 1.0f;

    // Only leaving exactly 1 captures: moving between values below 1 keeps the slice.
    if (h < 1.0f && lastSpeed == 1.0f)
        captureRequested = true;
    if (h == 1.0f)
        captureRequested = false;

    lastSpeed = h;
    speedRamp.setTarget (h);

    if (h == 1.0f)
        wetRamp.setTarget (0.0f);
}

std::uint64_t LoopEngine::sliceLength() const noexcept
{
    const double beats = 0.125 * std::ldexp (1.0, divisionIndex);
    const double seconds = syncToTempo ? beats * 60.0 / tempoBpm : freeLengthMs * 0.001;
    double length = std::nearbyint (seconds * sampleRate); // ties to even

    if (! (length >= 8.0)) // also a NaN from unusable settings
        length = 8.0;

    return std::min (static_cast<std::uint64_t> (std::min (length, 1.0e18)), maxLoopLength);
}

float LoopEngine::loopSample (int channel, std::uint64_t r) const noexcept
{
    if (r < copiedCount)
        return loopBuffer[channel][static_cast<std::size_t> (r)];

    return history.read (channel, captureStart + static_cast<std::int64_t> (r));
}

void LoopEngine::copySome() noexcept
{
    const auto copyEnd = std::min (copiedCount + copyPerSample, loopLength);
    const auto first = captureStart + static_cast<std::int64_t> (copiedCount);
    const auto count = static_cast<int> (copyEnd - copiedCount);

    // Usually one contiguous run of the ring: copy it in one go.
    if (history.isRunValid (first, count))
    {
        const auto slot = history.slotOf (first);

        if (slot + static_cast<std::uint64_t> (count) <= history.getBufferSize())
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (history.channelData (c) + slot, count, loopBuffer[c].data() + copiedCount);

            copiedCount = copyEnd;
            return;
        }
    }

    for (; copiedCount < copyEnd; ++copiedCount)
        for (int c = 0; c < 2; ++c)
            loopBuffer[c][static_cast<std::size_t> (copiedCount)] = history.read (c, captureStart + static_cast<std::int64_t> (copiedCount));
}

void LoopEngine::gatherNeighbours (std::uint64_t i, StereoPair (&p)[4], float& lastL, float& lastR, float& firstL,
                                   float& firstR) const noexcept
{
    const auto last = loopLength - 1;
    const std::uint64_t before = i == 0 ? last : i - 1;
    const std::uint64_t after = i == last ? 0 : i + 1;
    const std::uint64_t afterNext = after == last ? 0 : after + 1;
    p[0] = StereoPair::fromFloats (loopSample (0, before), loopSample (1, before));
    p[1] = StereoPair::fromFloats (loopSample (0, i), loopSample (1, i));
    p[2] = StereoPair::fromFloats (loopSample (0, after), loopSample (1, after));
    p[3] = StereoPair::fromFloats (loopSample (0, afterNext), loopSample (1, afterNext));
    lastL = loopSample (0, last);
    lastR = loopSample (1, last);
    firstL = loopSample (0, 0);
    firstR = loopSample (1, 0);
}

StereoSample LoopEngine::activeSample (float liveL, float liveR) noexcept
{
    const auto n = static_cast<std::int64_t> (history.getWriteCount()) - 1;

    if (dcFollowsLive)
    {
        // The previous sample was idle: the DC blocker's state is its live pair.
        float left = 0.0f, right = 0.0f;
        if (latency >= 0)
            history.readBehind (static_cast<std::uint64_t> (latency) + 1u, left, right);

        dcInput = dcOutput = StereoPair::fromFloats (left, right);
        motionGain = 1.0;
        dcFollowsLive = false;
    }

    bool captureSample = false;

    if (captureRequested)
    {
        captureRequested = false;

        if (maxLoopLength > 0) // never without a prepared slice buffer
        {
            loopLength = sliceLength();
            captureStart = n - latency - static_cast<std::int64_t> (loopLength);
            copiedCount = 0;
            playPos = 0.0;
            playing = true;
            wetRamp.setTarget (1.0f);
            captureSample = true;
            seamWidth = std::min (static_cast<double> (loopLength) * 0.125, 0.005 * sampleRate);
        }
    }

    const float sp = speedRamp.next();
    float wetL = liveL, wetR = liveR;

    if (playing)
    {
        // Move the slice out of the history a little per sample, long before it is overwritten.
        if (copiedCount < loopLength)
            copySome();

        followLevel (motionGain, sp, gainStep);
        const auto length = static_cast<double> (static_cast<std::int64_t> (loopLength)); // < 2^63: a signed conversion is exact
        const double seam = seamWeight (playPos, length, seamWidth);

        const auto whole = static_cast<std::int64_t> (playPos); // playPos >= 0: truncation is floor
        const auto i = static_cast<std::uint64_t> (whole);
        const double f = playPos - static_cast<double> (whole);
        const auto last = loopLength - 1;
        const double k = captureSample ? 1.0
                                       : (seamCounter == 0 ? 0.0 : static_cast<double> (seamCounter) / seamFadeLength);

        // The four neighbours p-1 .. p2 and the slice's last and first samples, both channels.
        StereoPair p[4];
        float lastL, lastR, firstL, firstR;

        if (copiedCount == loopLength && i >= 1 && i + 2 <= last)
        {
            // The whole slice is in the buffer and the four neighbours do not wrap.
            const float* l = loopBuffer[0].data();
            const float* r = loopBuffer[1].data();
            StereoPair::fromWindows (l + (i - 1), r + (i - 1), p);
            lastL = l[last];
            lastR = r[last];
            firstL = l[0];
            firstR = r[0];
        }
        else
        {
            gatherNeighbours (i, p, lastL, lastR, firstL, firstR);
        }

        // Catmull-Rom read, seam, capture offset and DC blocker of both channels at once.
        const auto edge = StereoPair::both (0.5) * StereoPair::fromFloats (lastL + firstL, lastR + firstR);
        const auto raw = rawLoopSignal (p, edge, f, seam, motionGain);

        // A capture jumps to new material: remove the jump, then let it shrink away.
        // No state keeps a non-finite value: an overflow of an absurd slice sample (its ends'
        // mean is summed in single precision) would otherwise stay until the loop ends.
        if (captureSample)
            seamOffset = (dcInput - raw).finiteOrZero();

        // Loop hears the blocker's flushed state, Classic y as computed: they part only below
        // 1e-25, and each engine's output is held to the bit by its reference.
        dcBlockerStep (raw + StereoPair::both (k) * seamOffset, dcCoeffPair, dcInput, dcOutput);
        dcOutput.toFloats (wetL, wetR);

        if (captureSample)
            seamCounter = seamFadeLength;
        if (seamCounter > 0)
            --seamCounter;

        playPos += static_cast<double> (sp);
        if (playPos >= length)
            playPos -= length;
    }

    const float w = wetRamp.next();

    if (w == 0.0f)
    {
        if (lastSpeed == 1.0f)
        {
            // Idle and armed: the next capture starts from the current signal.
            playing = false;
            motionGain = 1.0;
            dcInput = dcOutput = StereoPair::fromFloats (liveL, liveR);
        }

        return { liveL, liveR };
    }

    if (w == 1.0f)
        return { wetL, wetR };

    return { liveL + (wetL - liveL) * w, liveR + (wetR - liveR) * w };
}

void LoopEngine::processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    // Idle and armed with the ramps at rest: that holds until the next setSpeed, so the whole
    // run is the delayed input.
    if (isIdleAndArmed())
    {
        const auto liveBehind = static_cast<std::uint64_t> (static_cast<std::int64_t> (latency));

        for (int i = 0; i < count; ++i)
        {
            history.write (inL[i], inR[i]);
            history.readBehind (liveBehind, outL[i], outR[i]);
        }

        dcFollowsLive = dcFollowsLive || count > 0;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        // Looping with the slice copied, the seam offset gone and the loop at full weight:
        // nothing of that changes before the next setSpeed, so the rest of the run takes the
        // short path.
        if (playing && ! captureRequested && copiedCount == loopLength && seamCounter == 0 && wetRamp.countdown == 0
            && wetRamp.value == 1.0f)
        {
            playSteadily (inL + i, inR + i, outL + i, outR + i, count - i);
            return;
        }

        const auto out = processSample (inL[i], inR[i]);
        outL[i] = out.left;
        outR[i] = out.right;
    }
}

void LoopEngine::playSteadily (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    // Steps 1 to 8 with no capture, no copying, k = 0 and w = 1: the output is the loop
    // signal, so the live sample is not needed. The state lives in registers for the run.
    double pos = playPos, gain = motionGain;
    auto dcIn = dcInput;
    auto dcOut = dcOutput;
    const auto offset = StereoPair::both (0.0) * seamOffset;
    const auto coeff = dcCoeffPair;
    const auto length = static_cast<double> (static_cast<std::int64_t> (loopLength));
    const auto last = loopLength - 1;
    const float* l = loopBuffer[0].data();
    const float* r = loopBuffer[1].data();
    const auto edge = StereoPair::both (0.5) * StereoPair::fromFloats (l[last] + l[0], r[last] + r[0]);
    auto ramp = speedRamp;

    // The slice is all in its buffer: the history is only written here, so in one go.
    history.writeRun (inL, inR, count);

    // One sample's loop signal on its own: the reads, the cubic, the seam and the gain.
    const auto rawAt = [&] (double at, double atGain) noexcept {
        const double seam = seamWeight (at, length, seamWidth);
        const auto whole = static_cast<std::int64_t> (at);
        const auto i = static_cast<std::uint64_t> (whole);
        const double f = at - static_cast<double> (whole);
        StereoPair p[4];

        if (i >= 1 && i + 2 <= last)
        {
            StereoPair::fromWindows (l + (i - 1), r + (i - 1), p);
        }
        else
        {
            float lastL, lastR, firstL, firstR;
            gatherNeighbours (i, p, lastL, lastR, firstL, firstR);
        }

        return rawLoopSignal (p, edge, f, seam, atGain) + offset;
    };

    auto poleProduct = coeff * dcOut; // dcBlockerStepCarried's

    // Several samples at a time, a lane each, where their positions fit the lanes' conversion
    // and the slice holds a whole window of four.
    const bool inLanes = loopLength >= 4 && loopLength <= static_cast<std::uint64_t> (std::numeric_limits<std::int32_t>::max());
    const auto edgeOff = edge * StereoPair::both (1.0 - 1.0);
    const loopkernels::SteadySlice slice { length, seamWidth, edge.left(), edge.right(),
                                           edgeOff.left(), edgeOff.right(), offset.left(), offset.right(),
                                           l, r, last };
    const auto rawsOf = steadyLanes->rawsOf;

    // The position and motion gain of each sample in turn, a chain from one sample to the next.
    const auto advance = [&] (double& at, double& atGain) noexcept {
        const float sp = ramp.next();
        followLevel (gain, sp, gainStep);
        at = pos;
        atGain = gain;
        pos += static_cast<double> (sp);
        if (pos >= length)
            pos -= length;
    };

    // The blocker's recurrence over the loop signals, the other chain.
    const auto block = [&] (const double* raw, float* left, float* right) noexcept {
        dcBlockerStepCarried (StereoPair::load (raw), coeff, dcIn, dcOut, poleProduct);
        dcOut.toFloats (*left, *right); // the flushed state, as in activeSample
    };

    // In chunks: the loop signal of every sample of a chunk, two by two (no chain from one
    // sample to the next: they overlap in the processor), then the blocker over the chunk
    // side by side with the next chunk's positions, so that the two chains overlap too. Each
    // value is computed as in one pass.
    constexpr int chunk = loopkernels::maxSamples;
    double positions[2][chunk], gains[2][chunk];
    alignas (16) double raws[2 * chunk];

    for (int k = 0; k < std::min (chunk, count); ++k)
        advance (positions[0][k], gains[0][k]);

    for (int start = 0, c = 0; start < count; start += chunk, c ^= 1)
    {
        const int n = std::min (chunk, count - start);
        const double* at = positions[c];
        const double* atGains = gains[c];

        // The samples the lanes leave (near the wrap, or a chunk's last few) one at a time.
        const std::uint32_t rest = inLanes ? rawsOf (slice, at, atGains, n, raws) : ~0u;
        if (rest != 0)
            for (int i = 0; i < n; ++i)
                if ((rest >> i) & 1u)
                    rawAt (at[i], atGains[i]).store (raws + 2 * i);

        const int following = std::min (chunk, count - start - n); // <= n
        int k = 0;
        for (; k < following; ++k)
        {
            block (raws + 2 * k, outL + start + k, outR + start + k);
            advance (positions[c ^ 1][k], gains[c ^ 1][k]);
        }

        for (; k < n; ++k)
            block (raws + 2 * k, outL + start + k, outR + start + k);
    }

    playPos = pos;
    motionGain = gain;
    dcInput = dcIn;
    dcOutput = dcOut;
    speedRamp = ramp;
}
} // namespace tarnwick
