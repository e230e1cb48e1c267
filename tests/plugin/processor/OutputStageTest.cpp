// The output stage inside the processor, while its ramps move (and are retargeted while they
// move), the host's bypass call and state loads restart things: the display shows exactly what
// was heard. Each 400-sample slot (120 a second at 48 kHz) holds the extremes of the output
// written to the host's buffer over its span, counted from the block where the feed (re)started,
// with the unshaped knob position. (The stage's own rules: tests/processor/OutputStageTest.cpp.)
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tarnwick;

using testhost::Harness;

namespace
{
struct BlockScript
{
    int samples;
    float mix; // raw percent
    float outputDb;
    bool bypassParam;
    bool bypassCall; // processBlockBypassed
    bool loadState;  // an accepted state before the block: engines and display restart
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
} // namespace

TEST (OutputStage, TheDisplayShowsThePeaksOfTheOutputThatWasWritten)
{
    constexpr float speed = 40.0f; // the engine output differs from the dry signal
    Harness host;
    auto& display = host.processor->displayHistory;
    host.set ("speed", speed);
    display.enabled.store (1); // an editor is open from the first block on

    std::map<std::uint32_t, std::size_t> generationStart; // the output sample each generation counts from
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
        const auto start = host.outLeft.size();
        host.block (b.samples, b.bypassCall);
        generationStart.emplace (display.getGeneration(), start);
    }

    std::vector<DisplaySlot> slots;
    DisplaySlot slot;
    while (display.pop (slot))
        slots.push_back (slot);
    ASSERT_GT (slots.size(), 10u);

    std::map<std::uint32_t, std::size_t> slotsSeen;
    for (const auto& s : slots)
    {
        ASSERT_EQ (generationStart.count (s.generation), 1u) << "slot of an unknown generation " << s.generation;
        const auto begin = generationStart[s.generation] + 400 * slotsSeen[s.generation]++;
        const auto end = begin + 400;
        ASSERT_LE (end, host.outLeft.size());
        const auto left = std::minmax_element (host.outLeft.begin() + static_cast<std::ptrdiff_t> (begin), host.outLeft.begin() + static_cast<std::ptrdiff_t> (end));
        const auto right = std::minmax_element (host.outRight.begin() + static_cast<std::ptrdiff_t> (begin), host.outRight.begin() + static_cast<std::ptrdiff_t> (end));
        EXPECT_EQ (s.minLeft, *left.first) << "slot from sample " << begin;
        EXPECT_EQ (s.maxLeft, *left.second) << "slot from sample " << begin;
        EXPECT_EQ (s.minRight, *right.first) << "slot from sample " << begin;
        EXPECT_EQ (s.maxRight, *right.second) << "slot from sample " << begin;
        EXPECT_EQ (s.targetSpeed, speed / 100.0f);
        EXPECT_GE (s.smoothedSpeed, speed / 100.0f);
        EXPECT_LE (s.smoothedSpeed, 1.0f);
        EXPECT_FLOAT_EQ (s.slotSeconds, 400.0f / 48000.0f);
    }
    EXPECT_EQ (slotsSeen.size(), 3u); // the enable edge and the two state loads followed by a full slot
}
