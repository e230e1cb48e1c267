/*
 * Checks the editor's geometry twice: first the rectangles that computeLayout returns for a given
 * size, then the bounds that an open editor gives its children when resized. Both routes turn
 * their rectangles into a list of names and bounds and pass it to one fault finder, whose text
 * says what went wrong and at which size. The remaining tests pin exact figures at the limits, the
 * way knob and visualizer share the height, and the zero state of a new layout.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace
{
using R = juce::Rectangle<int>;
using tarnwick::EditorFacts::maximumHeight;
using tarnwick::EditorFacts::maximumWidth;
using tarnwick::EditorFacts::minimumHeight;
using tarnwick::EditorFacts::minimumWidth;

using Named = std::vector<std::pair<std::string, R>>;

// Flattens a layout into 22 named rectangles: ten single ones, then four for each of the three
// columns. A rectangle added to EditorLayout is covered by the checks only once it is listed here.
Named named (const EditorLayout& l)
{
    Named all { { "title", l.title },
                { "subtitle", l.subtitle },
                { "bypass", l.bypass },
                { "speed knob", l.speedKnob },
                { "caption", l.caption },
                { "loop timing box", l.loopTimingBox },
                { "loop division box", l.loopDivisionBox },
                { "loop length bar", l.loopMsSlider },
                { "visualizer", l.visualizer },
                { "footer", l.footer } };
    const char* const modes[] = { "CLASSIC", "MODERN", "LOOP" };
    const char* const loopLabels[] = { "loop timing label", "division label", "free length label" };
    const char* const knobs[] = { "mix", "output", "tension" };

    for (std::size_t i = 0; i < 3; ++i)
    {
        all.emplace_back (modes[i], l.modeButtons[i]);
        all.emplace_back (loopLabels[i], l.loopLabels[i]);
        all.emplace_back (std::string (knobs[i]) + " knob", l.knobs[i]);
        all.emplace_back (std::string (knobs[i]) + " label", l.knobLabels[i]);
    }
    return all;
}

/** Empty when every rectangle is non-empty, inside the window and clear of every other one;
    else what is wrong first. */
std::string firstFault (const Named& rectangles, int width, int height)
{
    const R window (0, 0, width, height);
    const auto at = " at " + std::to_string (width) + " x " + std::to_string (height);

    for (std::size_t i = 0; i < rectangles.size(); ++i)
    {
        const auto& [name, r] = rectangles[i];

        // Emptiness is tested before overlap because an empty rectangle intersects nothing and
        // would otherwise pass as clear of the others.
        if (r.isEmpty() || ! window.contains (r))
            return name + " " + r.toString().toStdString() + " is empty or leaves the window" + at;

        // Starting at i + 1 visits each pair once. Shared edges are allowed: a rectangle ending at
        // x = 10 does not intersect one starting at x = 10.
        for (std::size_t j = i + 1; j < rectangles.size(); ++j)
            if (r.intersects (rectangles[j].second))
                return name + " overlaps " + rectangles[j].first + at;
    }
    return {};
}
} // namespace

// computeLayout needs no editor, which keeps a full sweep affordable: widths 660 to 1200 and
// heights 760 to 1100 make 541 x 341 = 184,481 layouts.
TEST (EditorLayout, EveryRectangleStaysInsideTheWindowAndClearOfTheOthersAtEverySize)
{
    for (int w = minimumWidth; w <= maximumWidth; ++w)
        for (int h = minimumHeight; h <= maximumHeight; ++h)
        {
            const auto fault = firstFault (named (TarnwickEditor::computeLayout (w, h)), w, h);
            ASSERT_EQ (fault, "");
        }
}

TEST (EditorLayout, TheOpenEditorPlacesItsControlsInsideAndApartWhenResized)
{
    // The window itself, at a sweep of sizes across the limits: what resized gives the
    // children, not only what the layout computes.
    TarnwickProcessor processor;
    std::unique_ptr<TarnwickEditor> editor (static_cast<TarnwickEditor*> (processor.createEditor()));
    TarnwickEditorProbe probe (*editor);

    // Built once and reused for every size; the pointers stay valid because the editor outlives
    // the loops.
    const auto children = [&probe] {
        std::vector<std::pair<std::string, juce::Component*>> all {
            { "speed knob", &probe.speed() },
            { "mix knob", &probe.mix() },
            { "output knob", &probe.output() },
            { "tension knob", &probe.tension() },
            { "loop length bar", &probe.loopMs() },
            { "loop timing box", &probe.timingBox() },
            { "division box", &probe.divisionBox() },
            { "bypass", &probe.bypass() },
            { "visualizer", &probe.visualizer() },
        };
        for (int i = 0; i < 3; ++i)
            all.emplace_back (probe.modeButton (i).getButtonText().toStdString(), &probe.modeButton (i));
        for (int i = 0; i < 10; ++i)
            all.emplace_back ("label " + std::to_string (i), &probe.label (i));
        return all;
    }();

    std::vector<int> widths, heights;
    // The strict comparison leaves the maximum out, and it is appended below, so it is tested
    // exactly once although the step does not land on it: 660 + 14 x 37 = 1178, and the next step
    // passes 1200.
    for (int w = minimumWidth; w < maximumWidth; w += 37)
        widths.push_back (w);
    for (int h = minimumHeight; h < maximumHeight; h += 29)
        heights.push_back (h);
    widths.push_back (maximumWidth);
    heights.push_back (maximumHeight);

    for (const int w : widths)
        for (const int h : heights)
        {
            editor->setSize (w, h);
            // Asserted first, since the checks below mean nothing if the editor did not take the
            // requested size.
            ASSERT_EQ (editor->getWidth(), w);
            ASSERT_EQ (editor->getHeight(), h);

            // getBounds is relative to the parent, so these rectangles fit a window that starts at
            // 0, 0.
            Named placed;
            for (const auto& [name, child] : children)
                placed.emplace_back (name, child->getBounds());

            ASSERT_EQ (firstFault (placed, w, h), "");
            EXPECT_EQ (processor.editorWidth.load(), w);
            EXPECT_EQ (processor.editorHeight.load(), h);
        }
}

TEST (EditorLayout, SmallestAndLargestSizes)
{
    const auto small = TarnwickEditor::computeLayout (minimumWidth, minimumHeight);
    EXPECT_EQ (small.speedKnob.getWidth(), 200);
    EXPECT_EQ (small.speedKnob.getHeight(), 200);
    for (const auto& button : small.modeButtons)
        EXPECT_EQ (button.getWidth(), 196);
    EXPECT_EQ (small.visualizer.getHeight(), 128);

    const auto large = TarnwickEditor::computeLayout (maximumWidth, maximumHeight);
    // The knob is centred: 400 + 400 / 2 = 600, half of the 1200 width. The visualizer keeps 28 on
    // both sides, as 28 + 1144 + 28 = 1200.
    EXPECT_EQ (large.speedKnob, R (400, 152, 400, 400));
    EXPECT_EQ (large.visualizer, R (28, 788, 1144, 268));
}

TEST (EditorLayout, TheSpeedKnobTakesTheHeightUntilItIsFullThenTheVisualizerGrows)
{
    int previousKnob = 0;

    for (int h = minimumHeight; h <= maximumHeight; ++h)
    {
        const auto l = TarnwickEditor::computeLayout (780, h);
        const int knob = l.speedKnob.getWidth();
        EXPECT_EQ (l.speedKnob.getHeight(), knob) << "height " << h;
        // The knob may keep its size from one height to the next but must not shrink as the window
        // grows.
        EXPECT_GE (knob, previousKnob) << "height " << h;
        EXPECT_EQ (l.speedKnob.getCentreX(), 390) << "height " << h;
        previousKnob = knob;

        // Height 960 is the turning point. Up to there the visualizer stays at 128; beyond it
        // every extra pixel goes to the visualizer, so a height of 1000 gives 128 + 40 = 168.
        if (h <= 960)
            EXPECT_EQ (l.visualizer.getHeight(), 128) << "height " << h;
        else
        {
            EXPECT_EQ (knob, 400) << "height " << h;
            EXPECT_EQ (l.visualizer.getHeight(), 128 + (h - 960)) << "height " << h;
        }
    }
}

TEST (EditorLayout, FreshLayoutIsAllZero)
{
    const EditorLayout l;
    // Comparing with R() also checks the position, which isEmpty would not.
    for (const auto& [name, r] : named (l))
        EXPECT_EQ (r, R()) << name;
}
