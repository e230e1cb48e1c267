/*
 * Feeds speeds and left/right output values into DisplayHistory one sample at a time and checks
 * the slots that come out at the reading end. After prepare() fixes the slot length, push()
 * gathers samples under the audio-thread guard and pop() returns finished slots in order.
 * Unfinished samples, unread slots, generation and sequence numbers live on in the ring between
 * calls, so the counts expected late in a test depend on everything pushed before.
 */
#include "processor/DisplayHistory.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace
{
struct DisplayHistoryTest : ::testing::Test
{
    std::unique_ptr<DisplayHistory> history = std::make_unique<DisplayHistory>();

    // The right channel gets the negated value, so swapped channels would show up in the peaks.
    void pushSamples (int count, float value = 0.25f)
    {
        for (int i = 0; i < count; ++i)
            testsupport::onAudioThread ([&] { return history->push (0.5f, 0.75f, value, -value); });
    }

    // Runs outside the audio-thread guard because the vector grows. It pops until the ring is
    // empty, so a second call returns only slots finished since the first.
    std::vector<DisplaySlot> drain()
    {
        std::vector<DisplaySlot> slots;
        DisplaySlot slot;
        while (history->pop (slot))
            slots.push_back (slot);
        return slots;
    }
};
} // namespace

TEST_F (DisplayHistoryTest, LayoutKeepsCountersAndControlOnTheirOwnCacheLines)
{
    const auto base = reinterpret_cast<std::uintptr_t> (history.get());
    const auto offsetOf = [base] (const void* p) { return reinterpret_cast<std::uintptr_t> (p) - base; };

    EXPECT_EQ (base % 64, 0u);
    EXPECT_EQ (offsetOf (&history->readIndex) % 64, 0u);
    // A line each for the two indexes keeps a write to one from invalidating the other's cache
    // line on another core.
    EXPECT_EQ (offsetOf (&history->writeIndex) - offsetOf (&history->readIndex), 64u);
    EXPECT_EQ (offsetOf (&history->enabled) - offsetOf (&history->writeIndex), 64u);
    // 2048 times any slot size is a multiple of 64, so the index can follow the slots without
    // padding.
    EXPECT_EQ (offsetOf (&history->readIndex), 2048u * sizeof (DisplaySlot));
    EXPECT_EQ (history->slotAt (5).smoothedSpeed, 1.0f); // primed at normal speed
    EXPECT_EQ (history->slotAt (5).targetSpeed, 1.0f);
}

TEST_F (DisplayHistoryTest, SlotLengthFollowsTheRate)
{
    struct Case
    {
        double rate;
        int samplesPerSlot;
        float seconds;
    };
    // The slot length is rate / 120, rounded: 44100 / 120 = 367.5 gives 368, and 60 / 120 = 0.5
    // gives 1.
    const Case cases[] = { { 48000.0, 400, 400.0f / 48000.0f }, { 44100.0, 368, 368.0f / 44100.0f }, { 96000.0, 800, 800.0f / 96000.0f }, { 60.0, 1, 1.0f / 60.0f },
                           // Halves round away from zero (to even would give 2 and 4).
                           { 300.0, 3, static_cast<float> (3.0 / 300.0) },
                           { 540.0, 5, static_cast<float> (5.0 / 540.0) },
                           { 22050.0, 184, static_cast<float> (184.0 / 22050.0) } };

    for (const auto& c : cases)
    {
        // Each case reuses the ring, so prepare() must drop the unfinished slot of the case
        // before: 399 samples left over from 48 kHz would otherwise yield a third slot at 44.1
        // kHz.
        history->prepare (c.rate);
        EXPECT_EQ (history->getSamplesPerSlot(), c.samplesPerSlot) << c.rate;

        pushSamples (c.samplesPerSlot * 3 - 1);
        auto slots = drain();
        ASSERT_EQ (slots.size(), 2u) << c.rate;
        // The duration comes from the rounded length, so it is 368 / 44100 s and not 1 / 120 s.
        EXPECT_EQ (slots[0].slotSeconds, c.seconds);
        EXPECT_EQ (slots[1].sequence, slots[0].sequence + 1);
    }
}

TEST_F (DisplayHistoryTest, SlotCarriesPeaksSpeedsAndGeneration)
{
    history->prepare (48000.0);
    const auto generation = history->getGeneration();

    for (int i = 0; i < 400; ++i)
    {
        const float v = static_cast<float> (i % 7) * 0.1f - 0.3f;
        testsupport::onAudioThread ([&] { return history->push (2.0f, std::numeric_limits<float>::quiet_NaN(), v, v * 0.5f); });
    }

    auto slots = drain();
    ASSERT_EQ (slots.size(), 1u);
    EXPECT_EQ (slots[0].smoothedSpeed, 1.0f); // limited to 0..1
    EXPECT_EQ (slots[0].targetSpeed, 1.0f);   // non-finite becomes 1
    EXPECT_FLOAT_EQ (slots[0].minLeft, -0.3f);
    EXPECT_FLOAT_EQ (slots[0].maxLeft, 0.3f);
    EXPECT_FLOAT_EQ (slots[0].minRight, -0.15f);
    EXPECT_FLOAT_EQ (slots[0].maxRight, 0.15f);
    EXPECT_EQ (slots[0].generation, generation);

    // Non-finite output counts as 0; silence gives four zero peaks.
    testsupport::onAudioThread ([&] { return history->push (0.5f, 0.5f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()); });
    // One infinite pair plus these 399 make up the 400. The right channel receives -0.0f, which
    // compares equal to 0.
    pushSamples (399, 0.0f);
    slots = drain();
    ASSERT_EQ (slots.size(), 1u);
    EXPECT_EQ (slots[0].minLeft, 0.0f);
    EXPECT_EQ (slots[0].maxLeft, 0.0f);
    EXPECT_EQ (slots[0].minRight, 0.0f);
    EXPECT_EQ (slots[0].maxRight, 0.0f);
}

TEST_F (DisplayHistoryTest, RestartBumpsGenerationAndDropsThePartialSlot)
{
    history->prepare (48000.0);
    pushSamples (300);
    const auto before = history->getGeneration();
    history->restart();
    EXPECT_EQ (history->getGeneration(), before + 1);

    // Had the 300 been kept, 699 samples would have finished a slot here.
    pushSamples (399);
    EXPECT_TRUE (drain().empty()); // the 300 samples before the restart do not count
    pushSamples (1);
    auto slots = drain();
    ASSERT_EQ (slots.size(), 1u);
    EXPECT_EQ (slots[0].generation, before + 1);

    history->prepare (44100.0);
    EXPECT_EQ (history->getGeneration(), before + 2);
}

TEST_F (DisplayHistoryTest, StalledReaderLosesSlotsCountsThemAndSeesASequenceGap)
{
    history->prepare (48000.0);
    pushSamples (400 * (2048 + 5));
    EXPECT_EQ (history->droppedSlots.load(), 5u);
    // A full ring refuses the newest slots and leaves the write index where it was; the unread
    // ones are not overwritten.
    EXPECT_EQ (history->writeIndex.load(), 2048u);

    auto slots = drain();
    ASSERT_EQ (slots.size(), 2048u);
    for (std::size_t i = 1; i < slots.size(); ++i)
        ASSERT_EQ (slots[i].sequence, slots[i - 1].sequence + 1);

    pushSamples (400);
    slots = drain();
    ASSERT_EQ (slots.size(), 1u);
    // Sequence numbers count finished slots, lost ones included: 0 to 2047 were read, 2048 to 2052
    // dropped.
    EXPECT_EQ (slots[0].sequence, 2048u + 5u); // the five lost numbers show as a gap
}

TEST_F (DisplayHistoryTest, DiscardUnreadEmptiesTheRing)
{
    history->prepare (48000.0);
    pushSamples (400 * 10);
    history->discardUnread();
    EXPECT_EQ (history->readIndex.load(), history->writeIndex.load());
    EXPECT_TRUE (drain().empty());
}
