#include "editor/TarnwickPalette.h"
#include "editor/TarnwickVisualizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace tarnwick;

namespace
{
/** A display history written the way the block driver writes it, slot by slot. */
struct Feed
{
    std::unique_ptr<DisplayHistory> history = std::make_unique<DisplayHistory>();

    Feed() { history->prepare (48000.0); }

    /** One complete slot with the given speed words and peak range on both channels. */
    void slot (float speed, float target, float low, float high)
    {
        const auto n = history->getSamplesPerSlot();
        for (int i = 0; i < n; ++i)
        {
            const auto sample = (i % 2 == 0) ? high : low;
            history->push (speed, target, sample, sample);
        }
    }

    void slots (int count, float speed = 1.0f, float target = 1.0f, float low = 0.0f, float high = 0.0f)
    {
        for (int i = 0; i < count; ++i)
            slot (speed, target, low, high);
    }
};

juce::Image render (TarnwickVisualizer& visualizer)
{
    juce::Image image (juce::Image::ARGB, visualizer.getWidth(), visualizer.getHeight(), true);
    juce::Graphics g (image);
    visualizer.paintEntireComponent (g, false);
    return image;
}

// Overlapping antialiased bars do not always reach the full colour: classify by hue.
bool isRedPeak (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() < 130 && std::abs (int (c.getGreen()) - int (c.getBlue())) < 25;
}
bool isAmberPeak (juce::Colour c) { return c.getRed() > 120 && int (c.getGreen()) - int (c.getBlue()) > 30; }
} // namespace

TEST (Visualizer, TakesSlotsAndKeepsTheNewest960)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());

    feed.slots (1000);
    visualizer.pullHistory();

    EXPECT_EQ (visualizer.getRecentCount(), 960u);
    EXPECT_EQ (visualizer.getRecentSlot (0).sequence, 40u);
    EXPECT_EQ (visualizer.getRecentSlot (959).sequence, 999u);
    EXPECT_EQ (visualizer.getRecentWrite(), 1000u % 960u);
    EXPECT_EQ (feed.history->readIndex.load(), feed.history->writeIndex.load());
}

TEST (Visualizer, ANewGenerationStartsANewPicture)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());

    feed.slots (10);
    visualizer.pullHistory();
    EXPECT_EQ (visualizer.getRecentCount(), 10u);

    feed.history->restart(); // e.g. a transport jump
    feed.slots (3);
    visualizer.pullHistory();
    EXPECT_EQ (visualizer.getRecentCount(), 3u);
    EXPECT_EQ (visualizer.getRecentSlot (0).generation, feed.history->getGeneration());
}

TEST (Visualizer, ALostSlotStartsANewPicture)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());

    // The reader stalls: 2048 slots fill the ring, the next one is dropped.
    feed.slots (2049);
    EXPECT_EQ (feed.history->droppedSlots.load(), 1u);

    visualizer.pullHistory(); // at most one ring's worth: all 2048 stored slots
    EXPECT_EQ (visualizer.getRecentCount(), 960u);
    EXPECT_EQ (visualizer.getRecentSlot (959).sequence, 2047u);

    feed.slots (1); // sequence 2049: 2048 was lost
    visualizer.pullHistory();
    ASSERT_EQ (visualizer.getRecentCount(), 1u);
    EXPECT_EQ (visualizer.getRecentSlot (0).sequence, 2049u);

    feed.slots (1);
    visualizer.pullHistory();
    EXPECT_EQ (visualizer.getRecentCount(), 2u);
}

TEST (Visualizer, GeometryAtTheDefaultEditorSize)
{
    const auto p = TarnwickVisualizer::geometryFor ({ 0.0f, 0.0f, 724.0f, 128.0f });

    EXPECT_FLOAT_EQ (p.plotX, 14.0f);
    EXPECT_FLOAT_EQ (p.plotW, 696.0f);
    EXPECT_FLOAT_EQ (p.plotTop, 30.0f);
    EXPECT_FLOAT_EQ (p.plotH, 86.0f);
    EXPECT_FLOAT_EQ (p.plotBottom, 116.0f);
    EXPECT_FLOAT_EQ (p.speedH, 41.28f);
    EXPECT_FLOAT_EQ (p.speedBase, 71.28f);
    EXPECT_FLOAT_EQ (p.peakTop, 81.28f);
    EXPECT_FLOAT_EQ (p.peakH, 34.72f);
    EXPECT_FLOAT_EQ (p.laneH, 17.36f);
    EXPECT_FLOAT_EQ (p.peakTop + 0.5f * p.laneH, 89.96f);
    EXPECT_FLOAT_EQ (p.peakTop + 1.5f * p.laneH, 107.32f);

    const auto tiny = TarnwickVisualizer::geometryFor ({ 0.0f, 0.0f, 20.0f, 35.0f });
    EXPECT_EQ (tiny.plotW, 0.0f);
    EXPECT_EQ (tiny.plotH, 0.0f);
    EXPECT_EQ (tiny.peakH, 0.0f);
}

TEST (Visualizer, EmptyStripShowsTheGridAndTheHint)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());
    visualizer.setSize (724, 128);
    const auto image = render (visualizer);

    EXPECT_EQ (image.getPixelAt (6, 64).getARGB(), TarnwickPalette::visualizerGround);
    EXPECT_EQ (image.getPixelAt (188, 40).getARGB(), TarnwickPalette::visualizerGrid); // grid line x = 14 + 696 / 4
    EXPECT_EQ (image.getPixelAt (300, 71).getARGB(), TarnwickPalette::visualizerGrid); // 0 % line

    int hintPixels = 0; // text in the middle of the plot
    for (int y = 60; y < 90; ++y)
        for (int x = 250; x < 470; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.4f)
                ++hintPixels;
    EXPECT_GT (hintPixels, 50);
}

TEST (Visualizer, PeaksAboveUnityAreRedAndRescaleTheStrip)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());
    visualizer.setSize (724, 128);

    feed.slots (480, 0.5f, 1.0f, -0.9f, 0.9f); // older half: a steady 0.9
    feed.slots (480, 0.5f, 1.0f, -1.2f, 1.2f); // newer half: beyond full scale
    visualizer.pullHistory();
    ASSERT_EQ (visualizer.getRecentCount(), 960u);
    const auto image = render (visualizer);

    // Speed 0.5 runs at 71.28 - 20.64 = 50.64, stroked 2 px: row 50 is fully covered.
    EXPECT_EQ (image.getPixelAt (300, 50).getARGB(), TarnwickPalette::cyan);

    // The newer half is red in both lanes, the older amber; 1.2 reaches +-0.44 lane heights,
    // so 0.9 reaches 0.75 of that: rows near the extremes show only the red bars.
    for (int x = 400; x < 700; x += 37)
    {
        EXPECT_TRUE (isRedPeak (image.getPixelAt (x, 86))) << x;
        EXPECT_TRUE (isRedPeak (image.getPixelAt (x, 103))) << x;
        EXPECT_TRUE (isRedPeak (image.getPixelAt (x, 83))) << x; // 89.96 - 7.64 = 82.3
    }
    for (int x = 40; x < 340; x += 37)
    {
        if (x == 188)
            continue; // grid line
        EXPECT_TRUE (isAmberPeak (image.getPixelAt (x, 86))) << x;
        EXPECT_FALSE (isRedPeak (image.getPixelAt (x, 86))) << x;
        // 0.9 / 1.2 x 7.64 = 5.73 above the centre: row 83 stays clear in the amber part.
        EXPECT_FALSE (isAmberPeak (image.getPixelAt (x, 83))) << x;
    }
}

TEST (Visualizer, LoudestPeakBelowUnityFillsTheLaneInAmber)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());
    visualizer.setSize (724, 128);
    feed.slots (960, 1.0f, 1.0f, -0.9f, 0.9f);
    visualizer.pullHistory();
    const auto image = render (visualizer);

    for (int x = 40; x < 700; x += 53)
    {
        EXPECT_TRUE (isAmberPeak (image.getPixelAt (x, 83))) << x; // reaches 82.3 now
        EXPECT_FALSE (isRedPeak (image.getPixelAt (x, 83))) << x;
    }
}

TEST (Visualizer, SilenceLeavesHalfPixelMarksOnTheLaneCentres)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());
    visualizer.setSize (724, 128);
    feed.slots (960, 1.0f, 1.0f, 0.0f, 0.0f);
    visualizer.pullHistory();
    const auto image = render (visualizer);

    const auto ground = juce::Colour (TarnwickPalette::visualizerGround);
    for (int x = 40; x < 700; x += 53)
    {
        // Marks at 89.96..90.46 and 107.32..107.82; nothing between the lanes.
        EXPECT_GT (image.getPixelAt (x, 90).getRed(), ground.getRed() + 40) << x;
        EXPECT_GT (image.getPixelAt (x, 107).getRed(), ground.getRed() + 40) << x;
        EXPECT_EQ (image.getPixelAt (x, 98).getARGB(), TarnwickPalette::visualizerGround) << x;
        EXPECT_EQ (image.getPixelAt (x, 86).getARGB(), TarnwickPalette::visualizerGround) << x;
    }
}

TEST (Visualizer, ASingleSlotDrawsOneBarPerLaneAtTheRightEdge)
{
    Feed feed;
    TarnwickVisualizer visualizer (feed.history.get());
    visualizer.setSize (724, 128);
    feed.slots (1, 1.0f, 1.0f, -0.5f, 0.5f);
    visualizer.pullHistory();
    const auto image = render (visualizer);

    // The bar sits at x = 710, the plot's right edge: its left half shows in column 709.
    EXPECT_NE (image.getPixelAt (709, 86).getARGB(), TarnwickPalette::visualizerGround);
    EXPECT_NE (image.getPixelAt (709, 103).getARGB(), TarnwickPalette::visualizerGround);
    for (int x = 15; x < 700; x += 31)
    {
        if (x == 188 || x == 362 || x == 536)
            continue;
        EXPECT_EQ (image.getPixelAt (x, 86).getARGB(), TarnwickPalette::visualizerGround) << x;
    }
}
