// The processor's output stage sample by sample, to the bit: Mix, Output gain and Bypass ramps
// moving (and retargeted while they move), the host's bypass call, the declick after restarts,
// and the display slots built from the final output. A model written from the product's rules
// runs beside the real processor on the same engine frame.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using testhost::Harness;
using testhost::LockstepFrame;

namespace
{
struct BlockScript
{
    int samples;
    float mix; // raw percent
    float outputDb;
    bool bypassParam;
    bool bypassCall; // processBlockBypassed
    bool loadState;  // an accepted state before the block: engines restart
};

// Ramps last 240 samples at 48 kHz: most changes land while a ramp is still moving.
const BlockScript script[] = {
    { 300, 100.0f, 0.0f, false, false, false },
    { 100, 37.0f, 0.0f, false, false, false },
    { 100, 37.0f, -6.0f, false, false, false },
    { 100, 0.0f, -6.0f, false, false, false },
    { 333, 64.5f, 3.5f, false, false, false },
    { 512, 64.5f, 3.5f, true, false, false },
    { 100, 64.5f, 3.5f, false, false, false },
    { 100, 100.0f, -24.0f, false, true, false },
    { 250, 100.0f, -24.0f, false, false, true },
    { 90, 12.5f, 0.0f, false, false, false },
    { 90, 12.5f, 0.0f, false, false, true },
    { 700, 100.0f, 0.0f, false, false, false },
    { 1000, 80.0f, -3.0f, true, false, false },
    { 1200, 80.0f, -3.0f, false, false, true },
};

float gainFor (float decibels)
{
    if (decibels == 0.0f)
        return 1.0f;
    return decibels > -100.0f ? powf (10.0f, decibels * 0.05f) : 0.0f;
}

/** The output stage as the product describes it, fed with the lockstep frame's signals. */
struct OutputModel
{
    LinearRamp mix, gain, bypass;
    float declick = 0.0f;
    float declickStep = static_cast<float> (1.0 / (0.005 * 48000.0));
    float last[2] {}, held[2] {};

    // Display feed.
    std::uint32_t generation = 0, sequence = 0;
    int counter = 0;
    float lo[2] {}, hi[2] {};
    std::vector<DisplaySlot> slots;

    void restartDisplay()
    {
        ++generation;
        counter = 0;
        lo[0] = lo[1] = std::numeric_limits<float>::max();
        hi[0] = hi[1] = -std::numeric_limits<float>::max();
    }

    float channel (float wet, float dry, float m, float g, float b, int c)
    {
        float y = m == 1.0f ? wet : m == 0.0f ? dry
                                              : (wet - dry) * m + dry;
        if (g != 1.0f)
            y = y * g;
        if (b == 1.0f)
            y = dry;
        else if (b != 0.0f)
            y = y + (dry - y) * b;
        if (declick > 0.0f)
            y = (1.0f - declick) * y + declick * held[c];
        last[c] = y;
        return y;
    }

    void feed (float rate, float knob, float left, float right)
    {
        lo[0] = std::min (left, lo[0]);
        hi[0] = std::max (left, hi[0]);
        lo[1] = std::min (right, lo[1]);
        hi[1] = std::max (right, hi[1]);
        if (++counter < 400)
            return;
        slots.push_back ({ std::clamp (rate, 0.0f, 1.0f), knob, lo[0], hi[0], lo[1], hi[1],
                           static_cast<float> (400.0 / 48000.0), generation, sequence++ });
        counter = 0;
        lo[0] = lo[1] = std::numeric_limits<float>::max();
        hi[0] = hi[1] = -std::numeric_limits<float>::max();
    }
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (OutputStage, RampsBypassDeclickAndDisplayFollowTheirRulesToTheBit)
{
    constexpr float speed = 40.0f; // the engine output differs from the dry signal
    Harness host;
    LockstepFrame reference (48000.0);
    OutputModel model;
    auto& display = host.processor->displayHistory;

    host.set ("speed", speed);
    host.set ("mix", script[0].mix);
    host.processor->prepareToPlay (48000.0, 512); // ramps at rest on the first block's settings
    model.generation = display.getGeneration();
    for (auto* ramp : { &model.mix, &model.gain, &model.bypass })
        ramp->length = 240;
    model.mix.setAtRest (SpeedShaper::percentFraction (script[0].mix));
    model.gain.setAtRest (1.0f);
    model.bypass.setAtRest (0.0f);
    display.enabled.store (1); // an editor is open from the first block on

    bool first = true;
    for (const auto& b : script)
    {
        host.set ("mix", b.mix);
        host.set ("output", b.outputDb);
        host.set ("bypass", b.bypassParam ? 1.0f : 0.0f);
        if (b.loadState)
        {
            juce::MemoryBlock state;
            host.processor->getStateInformation (state);
            host.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        const auto start = reference.wet.size();
        host.block (b.samples, b.bypassCall);

        if (b.loadState)
        {
            reference.frame->reset();
            model.restartDisplay();
            model.held[0] = model.last[0];
            model.held[1] = model.last[1];
            model.declick = 1.0f;
        }
        if (first)
            model.restartDisplay(); // the enable edge
        first = false;

        reference.block (b.samples, speed, 0.0f, 0);
        model.mix.setTarget (SpeedShaper::percentFraction (host.processor->parameters.getRawParameterValue ("mix")->load()));
        model.gain.setTarget (gainFor (host.processor->parameters.getRawParameterValue ("output")->load()));
        model.bypass.setTarget (b.bypassCall || b.bypassParam ? 1.0f : 0.0f);

        for (auto i = start; i < reference.wet.size(); ++i)
        {
            const float m = model.mix.next(), g = model.gain.next(), by = model.bypass.next();
            const float left = model.channel (reference.wet[i].left, reference.dry[i].left, m, g, by, 0);
            const float right = model.channel (reference.wet[i].right, reference.dry[i].right, m, g, by, 1);
            ASSERT_TRUE (sameBits (host.outLeft[i], left)) << i << ": " << host.outLeft[i] << " vs " << left;
            ASSERT_TRUE (sameBits (host.outRight[i], right)) << i << ": " << host.outRight[i] << " vs " << right;
            model.feed (static_cast<float> (reference.rate[i]), SpeedShaper::percentFraction (speed), left, right);
            model.declick = std::max (model.declick - model.declickStep, 0.0f);
        }
    }

    std::vector<DisplaySlot> slots;
    DisplaySlot slot;
    while (display.pop (slot))
        slots.push_back (slot);

    ASSERT_EQ (slots.size(), model.slots.size());
    ASSERT_GT (slots.size(), 10u);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&slots[i], &model.slots[i], sizeof (DisplaySlot)), 0) << "slot " << i;
    }
}
