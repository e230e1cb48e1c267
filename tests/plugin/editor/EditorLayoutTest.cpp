#include "editor/TarnwickEditor.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace
{
using R = juce::Rectangle<int>;
} // namespace

TEST (EditorLayout, DefaultSizePlacesEveryChild)
{
    const auto l = TarnwickEditor::computeLayout (780, 900);

    struct Case
    {
        const char* what;
        R actual, expected;
    };
    const Case cases[] = {
        { "title", l.title, R (68, 22, 540, 32) },
        { "subtitle", l.subtitle, R (68, 57, 540, 18) },
        { "bypass", l.bypass, R (638, 28, 114, 30) },
        { "speed knob", l.speedKnob, R (220, 152, 340, 340) },
        { "caption", l.caption, R (28, 496, 724, 18) },
        { "loop timing box", l.loopTimingBox, R (28, 546, 116, 30) },
        { "loop division box", l.loopDivisionBox, R (156, 546, 116, 30) },
        { "loop length bar", l.loopMsSlider, R (284, 546, 468, 30) },
        { "visualizer", l.visualizer, R (28, 728, 724, 128) },
        { "footer", l.footer, R (28, 870, 724, 18) },
        { "CLASSIC", l.modeButtons[0], R (28, 98, 236, 36) },
        { "MODERN", l.modeButtons[1], R (272, 98, 236, 36) },
        { "LOOP", l.modeButtons[2], R (516, 98, 236, 36) },
        { "loop timing label", l.loopLabels[0], R (28, 524, 116, 18) },
        { "division label", l.loopLabels[1], R (156, 524, 116, 18) },
        { "free length label", l.loopLabels[2], R (284, 524, 468, 18) },
        { "mix knob", l.knobs[0], R (90, 612, 116, 100) },
        { "output knob", l.knobs[1], R (331, 612, 116, 100) },
        { "tension knob", l.knobs[2], R (572, 612, 116, 100) },
        { "mix label", l.knobLabels[0], R (28, 592, 241, 18) },
        { "output label", l.knobLabels[1], R (269, 592, 241, 18) },
        { "tension label", l.knobLabels[2], R (510, 592, 241, 18) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;
}

TEST (EditorLayout, SmallestAndLargestSizes)
{
    const auto small = TarnwickEditor::computeLayout (660, 760);
    EXPECT_EQ (small.speedKnob, R (230, 152, 200, 200));
    EXPECT_EQ (small.modeButtons[0], R (28, 98, 196, 36));
    EXPECT_EQ (small.modeButtons[2], R (436, 98, 196, 36));
    EXPECT_EQ (small.visualizer, R (28, 588, 604, 128));
    EXPECT_EQ (small.footer, R (28, 730, 604, 18));

    const auto large = TarnwickEditor::computeLayout (1200, 1100);
    EXPECT_EQ (large.speedKnob, R (400, 152, 400, 400));
    EXPECT_EQ (large.visualizer, R (28, 788, 1144, 268));
    EXPECT_EQ (large.bypass, R (1058, 28, 114, 30));
    EXPECT_EQ (large.loopMsSlider, R (284, 606, 888, 30));
    EXPECT_EQ (large.knobs[2], R (922, 672, 116, 100)); // g = 381, h0 = 132
}

TEST (EditorLayout, VisualizerStaysAt128UpToHeight960ThenGrows)
{
    for (int h = 760; h <= 960; ++h)
    {
        const auto l = TarnwickEditor::computeLayout (780, h);
        EXPECT_EQ (l.visualizer.getHeight(), 128) << "height " << h;
        EXPECT_EQ (l.speedKnob.getWidth(), h - 560) << "height " << h;
        EXPECT_EQ (l.visualizer.getBottom(), h - 44) << "height " << h;
    }

    for (int h = 961; h <= 1100; ++h)
    {
        const auto l = TarnwickEditor::computeLayout (780, h);
        EXPECT_EQ (l.speedKnob.getWidth(), 400) << "height " << h;
        EXPECT_EQ (l.visualizer.getHeight(), 128 + (h - 960)) << "height " << h;
    }
}

TEST (EditorLayout, FreshLayoutIsAllZero)
{
    const EditorLayout l;
    EXPECT_TRUE (l.title.isEmpty() && l.title.getPosition().isOrigin());
    EXPECT_EQ (l.knobLabels[2], R());
    EXPECT_EQ (l.visualizer, R());
}
