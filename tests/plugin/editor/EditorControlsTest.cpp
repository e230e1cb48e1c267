/*
 * Drives a live plugin editor through its child controls and checks that user and host actions end
 * in the right parameter values and the right picture. A fixture opens one editor on one
 * processor, and a probe gives the tests access to its child components. Tests work in both
 * directions: they move a parameter and read the controls, or click a control and read the
 * parameter and its gesture log. Button clicks and changes from another thread arrive as messages,
 * so they need pumpMessages before the checks. Other tests pin texts, focus order, knob settings
 * and label styling.
 */
#include "EditorTestSupport.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace tarnwick;
using namespace editortest;

namespace
{
struct EditorControls : public ::testing::Test
{
    // The order matters: the editor is created from the processor and the probe refers to the
    // editor. C++ destroys members in reverse, so neither outlives what it uses.
    TarnwickProcessor processor;
    std::unique_ptr<TarnwickEditor> editor { static_cast<TarnwickEditor*> (processor.createEditor()) };
    TarnwickEditorProbe probe { *editor };

    /** The parameter's own default, as a raw value (a choice's index). */
    float defaultOf (const char* id)
    {
        // getDefaultValue is normalised to 0..1, so it is mapped back through the parameter's own
        // range. For the loop division this gives 2, the index of 1/8.
        const auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    /** The texts the host sees for a choice parameter, in index order. */
    juce::StringArray choicesOf (const char* id)
    {
        // Casting to a reference throws std::bad_cast for a parameter of another kind, so a
        // mistaken id ends the test instead of giving an empty list.
        return dynamic_cast<juce::AudioParameterChoice&> (*processor.parameters.getParameter (id)).choices;
    }

    // Returns the index of the lit mode button, -1 for none and 99 for several. With 0 and 2 lit,
    // the result becomes 0 and then 99, and a third lit button would keep it at 99. Comparing the
    // result with one index therefore also proves that the other two are off.
    int litButton()
    {
        int lit = -1;
        for (int i = 0; i < 3; ++i)
            if (probe.modeButton (i).getToggleState())
                lit = (lit == -1 ? i : 99); // more than one lit is a fault
        return lit;
    }
};
} // namespace

// Nothing is set first, so these values come from the parameter defaults. The checks through
// getTextFromValue also cover units and decimals, which a raw number would not show.
TEST_F (EditorControls, FreshInstanceOpensClassicWithLoopControlsDimmed)
{
    EXPECT_EQ (editor->getWidth(), 780);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (litButton(), 0);
    EXPECT_EQ (probe.caption().getText(), "CLASSIC  /  PITCH AND TIME SLOW TOGETHER");
    EXPECT_EQ (probe.speed().getValue(), 100.0);
    EXPECT_EQ (probe.divisionBox().getText(), "1/8");
    EXPECT_EQ (probe.timingBox().getText(), "Sync");
    EXPECT_EQ (probe.loopMs().getTextFromValue (probe.loopMs().getValue()), "250.0 ms");
    EXPECT_EQ (probe.mix().getTextFromValue (probe.mix().getValue()), "100.00 %");
    EXPECT_EQ (probe.output().getTextFromValue (probe.output().getValue()), "0.00 dB");
    EXPECT_EQ (probe.tension().getTextFromValue (probe.tension().getValue()), "0.000");
}

// Loop mode is the gate. Outside it the three loop controls are off whatever the timing; inside it
// timing 0 enables the division and timing 1 the free length, never both.
TEST_F (EditorControls, ModeAndTimingDecideWhichLoopControlsApply)
{
    struct Case
    {
        float mode, timing;
        bool timingOn, divisionOn, lengthOn;
        const char* caption;
    };
    // The rows run in order on one editor. The last returns to Classic after Loop, which checks
    // that the controls are dimmed again and not just at start-up.
    const Case cases[] = {
        { 0, 0, false, false, false, "CLASSIC  /  PITCH AND TIME SLOW TOGETHER" },
        { 1, 1, false, false, false, "MODERN  /  PITCH FALLS, THE EVENT CLOCK STAYS FIXED" },
        { 2, 0, true, true, false, "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE" },
        { 2, 1, true, false, true, "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE" },
        { 0, 1, false, false, false, "CLASSIC  /  PITCH AND TIME SLOW TOGETHER" },
    };

    for (const auto& c : cases)
    {
        // Both triggers get exercised: in the third row the mode changes last and must pick up the
        // timing already set, while the fourth differs from it in timing alone.
        setRaw (processor, ParameterIds::loopTiming, c.timing);
        setRaw (processor, ParameterIds::mode, c.mode);

        const auto where = ::testing::Message() << "mode " << c.mode << ", timing " << c.timing;
        const struct
        {
            juce::Component& control;
            juce::Label& label;
            bool on;
        } rows[] = {
            { probe.timingBox(), probe.timingLabel(), c.timingOn },
            { probe.divisionBox(), probe.divisionLabel(), c.divisionOn },
            { probe.loopMs(), probe.loopMsLabel(), c.lengthOn },
        };

        for (const auto& row : rows)
        {
            EXPECT_EQ (row.control.isEnabled(), row.on) << where;
            // Opacity is kept in 8 bits.
            EXPECT_NEAR (row.control.getAlpha(), row.on ? 1.0f : 0.35f, 0.5f / 255.0f) << where;
            // Half a step of 1/255 is the largest error that rounding can cause. An opacity of
            // 0.35 is 89.25 steps and lands on 89, so an exact comparison would fail; 0.4 is 102
            // steps.
            EXPECT_NEAR (row.label.getAlpha(), row.on ? 1.0f : 0.4f, 0.5f / 255.0f) << where;
        }

        EXPECT_EQ (probe.caption().getText(), c.caption) << where;
        // The mode value doubles as the index of its button.
        EXPECT_EQ (litButton(), static_cast<int> (c.mode)) << where;
    }
}

TEST_F (EditorControls, HostAutomationFromAnotherThreadMovesTheLitButton)
{
    // A host's automation arrives on its own thread; the attachment forwards it to the
    // message thread asynchronously.
    std::thread host ([this] { processor.parameters.getParameter (ParameterIds::mode)->setValueNotifyingHost (1.0f); });
    // Joining first makes sure the change has been posted before the queue is drained. The 1.0 is
    // a normalised value, so with three modes it selects the last one, index 2.
    host.join();
    pumpMessages();

    EXPECT_EQ (litButton(), 2);
    EXPECT_EQ (probe.caption().getText(), "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE");
    EXPECT_TRUE (probe.timingBox().isEnabled());
}

TEST_F (EditorControls, ClickingAModeButtonIsOneCompleteGesture)
{
    // The log is not cleared between clicks, so the expected text grows by one bse, the trace of a
    // complete gesture, each time.
    GestureLog log (*processor.parameters.getParameter (ParameterIds::mode));

    // triggerClick only posts a message, so the click has no effect until the queue is pumped.
    probe.modeButton (1).triggerClick();
    pumpMessages();
    EXPECT_EQ (log.events, "bse");
    EXPECT_EQ (raw (processor, ParameterIds::mode), 1.0f);
    EXPECT_EQ (litButton(), 1);

    // The lit one again: one more gesture with the same value, and it stays lit.
    probe.modeButton (1).triggerClick();
    pumpMessages();
    EXPECT_EQ (log.events, "bsebse");
    EXPECT_EQ (raw (processor, ParameterIds::mode), 1.0f);
    // A plain toggle would go dark on the second click. Here the button has to stay lit, or no
    // mode would be shown as selected.
    EXPECT_EQ (litButton(), 1);

    probe.modeButton (2).triggerClick();
    pumpMessages();
    EXPECT_EQ (log.events, "bsebsebse");
    EXPECT_EQ (raw (processor, ParameterIds::mode), 2.0f);
    EXPECT_EQ (litButton(), 2);
}

TEST_F (EditorControls, DoubleClickResetsAnEnabledChoiceBoxOnly)
{
    // Both values start away from their defaults, 2 for the division and 0 for the timing, so an
    // unwanted reset would show.
    setRaw (processor, ParameterIds::loopDivision, 5.0f);
    setRaw (processor, ParameterIds::loopTiming, 1.0f);

    // Classic: both boxes disabled, nothing changes.
    probe.timingBox().mouseDoubleClick (mouseEventFor (probe.timingBox(), {}, 2));
    // The handler is called directly, so the box itself has to ignore the double-click while it is
    // disabled.
    probe.divisionBox().mouseDoubleClick (mouseEventFor (probe.divisionBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopTiming), 1.0f);
    EXPECT_EQ (raw (processor, ParameterIds::loopDivision), 5.0f);

    // Loop with Sync timing: the division box is live; the reset reaches the parameter at once
    // and returns it to its own default.
    setRaw (processor, ParameterIds::mode, 2.0f);
    // Sync is what enables the division box. With the timing left at 1 the box would stay disabled
    // and ignore the double-click below.
    setRaw (processor, ParameterIds::loopTiming, 0.0f);
    probe.divisionBox().mouseDoubleClick (mouseEventFor (probe.divisionBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopDivision), defaultOf (ParameterIds::loopDivision));
    EXPECT_EQ (probe.divisionBox().getText(), "1/8");

    // Free timing disables the division box but not the timing box, so the timing can still be
    // reset from here.
    setRaw (processor, ParameterIds::loopTiming, 1.0f);
    probe.timingBox().mouseDoubleClick (mouseEventFor (probe.timingBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopTiming), defaultOf (ParameterIds::loopTiming));
    EXPECT_EQ (probe.timingBox().getText(), "Sync");
}

TEST_F (EditorControls, ChoiceBoxesNameThemselvesByTitleForAccessibility)
{
    // The handlers are created directly because JUCE gives out a component's own handler only when
    // the component has a native window.
    auto timing = probe.timingBox().createAccessibilityHandler();
    auto division = probe.divisionBox().createAccessibilityHandler();

    EXPECT_EQ (timing->getTitle(), "Loop timing source");
    EXPECT_EQ (division->getTitle(), "Synced loop length");
    EXPECT_EQ (timing->getRole(), juce::AccessibilityRole::comboBox);
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE (division->getValueInterface(), nullptr);
    EXPECT_EQ (division->getValueInterface()->getCurrentValueAsString(), "1/8");
    EXPECT_TRUE (timing->getHelp().startsWith ("Sync uses host tempo"));
}

TEST_F (EditorControls, TitlesTooltipsAndFocusOrder)
{
    struct Case
    {
        juce::Component& control;
        const char* title;
        // JUCE reads 0 as no explicit order, so the numbering starts at 1.
        int focusOrder;
    };
    const Case cases[] = {
        { probe.speed(), "Pitch / Speed", 1 },
        { probe.modeButton (0), "", 2 },
        { probe.modeButton (1), "", 3 },
        { probe.modeButton (2), "", 4 },
        { probe.timingBox(), "Loop timing source", 5 },
        { probe.divisionBox(), "Synced loop length", 6 },
        { probe.loopMs(), "Free loop length", 7 },
        { probe.mix(), "Mix", 8 },
        { probe.output(), "Output", 9 },
        { probe.tension(), "Tension", 10 },
        { probe.bypass(), "", 11 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.control.getTitle(), c.title) << c.focusOrder;
        EXPECT_EQ (c.control.getExplicitFocusOrder(), c.focusOrder) << c.title;
    }

    EXPECT_EQ (probe.mix().getDescription(), "Latency-aligned dry/wet blend. Double-click resets to 100%.");
    EXPECT_EQ (probe.mix().getTooltip(), probe.mix().getDescription());
    EXPECT_EQ (probe.modeButton (2).getTooltip(), "Repeat a captured preceding slice. Return Speed to exactly 100% to re-arm.");
    EXPECT_EQ (probe.bypass().getTooltip(), "Smooth bypass, retaining the same host latency.");
    EXPECT_EQ (probe.visualizer().getTitle(), "Speed history and stereo output waveform");
    EXPECT_EQ (probe.visualizer().getDescription(), "About eight seconds of recent Speed and output peaks. Display only.");
    EXPECT_TRUE (probe.visualizer().getTooltip().startsWith ("Cyan: smoothed Speed."));
    EXPECT_EQ (probe.footerLabel().getText(), "v0.5  /  WHEEL: FINE  /  SHIFT+WHEEL: FINER  /  DOUBLE CLICK: RESET");
    EXPECT_EQ (probe.footerLabel().getFont().getHeight(), 9.0f);
    EXPECT_EQ (probe.titleLabel().getFont().getHeight(), 25.0f);
}

TEST_F (EditorControls, KnobsAreConfiguredForFineDragAndReset)
{
    for (auto* knob : { &probe.speed(), &probe.mix(), &probe.output(), &probe.tension() })
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << knob->getTitle();
        // The angles are 1.25 and 2.75 times pi, measured clockwise from the top. The arc runs
        // from lower left over the top to lower right, 270 degrees in all.
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().startAngleRadians, 3.9269909f);
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().endAngleRadians, 8.6393799f);
        EXPECT_TRUE (knob->getRotaryParameters().stopAtEnd);
        // A full sweep takes 500 pixels of drag. With velocity mode off the value follows distance
        // alone, so this number sets the drag resolution.
        EXPECT_EQ (knob->getMouseDragSensitivity(), 500);
        EXPECT_FALSE (knob->getVelocityBasedMode());
        EXPECT_TRUE (knob->isScrollWheelEnabled());
        EXPECT_NE (knob->parameter, nullptr);
    }

    EXPECT_EQ (probe.speed().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (probe.mix().getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (probe.mix().getTextBoxWidth(), 110);
    EXPECT_TRUE (probe.mix().isTextBoxEditable());
    EXPECT_EQ (probe.loopMs().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (probe.loopMs().getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (probe.loopMs().getTextBoxHeight(), 28);
    const std::pair<TarnwickSlider*, const char*> resets[] = {
        { &probe.speed(), ParameterIds::speed },
        { &probe.mix(), ParameterIds::mix },
        { &probe.output(), ParameterIds::output },
        { &probe.tension(), ParameterIds::tension },
        { &probe.loopMs(), ParameterIds::loopMs },
    };
    // Comparing with the parameter's default instead of a literal keeps knob and parameter from
    // drifting apart. The float default widens to double exactly, so no tolerance is needed.
    for (const auto& [knob, id] : resets)
        EXPECT_EQ (knob->getDoubleClickReturnValue(), static_cast<double> (defaultOf (id))) << id;
    // JUCE returns a void value for a property that is not set, and that converts to false, so a
    // missing property fails here too.
    EXPECT_TRUE (static_cast<bool> (probe.speed().getProperties()["hero"]));
}

TEST_F (EditorControls, EveryTitleDescriptionAndTipIsTheProductText)
{
    struct Case
    {
        // Tooltips and titles come from separate base classes, so each row binds the same object
        // twice, once through each base.
        juce::SettableTooltipClient& tipped;
        juce::Component& control;
        const char* title;
        const char* tip;
        // True where the accessible description must repeat the tooltip word for word.
        bool described;
    };
    const Case cases[] = {
        { probe.speed(), probe.speed(), "Pitch / Speed",
          "Automate this control in your DAW. 100% plays normally; 0% stops. Wheel is fine, Shift+wheel is finer. "
          "Double-click resets.",
          true },
        { probe.mix(), probe.mix(), "Mix", "Latency-aligned dry/wet blend. Double-click resets to 100%.", true },
        { probe.output(), probe.output(), "Output", "Output gain. Double-click resets to 0 dB.", true },
        { probe.tension(), probe.tension(), "Tension", "Response curve: 0 is linear; positive values slow down sooner.", true },
        { probe.loopMs(), probe.loopMs(), "Free loop length", "Milliseconds for the next capture. Double-click resets to 250 ms.", true },
        { probe.timingBox(), probe.timingBox(), "Loop timing source",
          "Sync uses host tempo; Free uses milliseconds. Changes apply to the next capture. Double-click resets to Sync.", false },
        { probe.divisionBox(), probe.divisionBox(), "Synced loop length",
          "Whole-note fractions. 1/1 is four quarter-note beats in any time signature. Double-click resets to 1/8.", false },
        { probe.modeButton (0), probe.modeButton (0), "", "Tape drag: pitch and time slow together, then crossfade to live timing.", false },
        { probe.modeButton (1), probe.modeButton (1), "", "Pitch falls on a fixed event clock. Spectral processing can soften transients.", false },
        { probe.modeButton (2), probe.modeButton (2), "", "Repeat a captured preceding slice. Return Speed to exactly 100% to re-arm.", false },
        { probe.bypass(), probe.bypass(), "", "Smooth bypass, retaining the same host latency.", false },
        { probe.visualizer(), probe.visualizer(), "Speed history and stereo output waveform",
          "Cyan: smoothed Speed. Dim line: knob target. Amber: auto-scaled stereo output peaks (display only); red means "
          "the actual output exceeded unity. History clears across transport or display gaps.",
          false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.control.getTitle(), c.title) << c.tip;
        EXPECT_EQ (c.tipped.getTooltip(), c.tip) << c.title;
        // The visualizer is left unmarked because its description is a text of its own, checked
        // after the loop.
        if (c.described)
        {
            EXPECT_EQ (c.control.getDescription(), c.tip) << c.title;
        }
    }

    EXPECT_EQ (probe.visualizer().getDescription(), "About eight seconds of recent Speed and output peaks. Display only.");

    const char* const buttonTexts[] = { "CLASSIC", "MODERN", "LOOP" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (probe.modeButton (i).getButtonText(), buttonTexts[i]);
    EXPECT_EQ (probe.bypass().getButtonText(), "BYPASS");

    // The boxes show what the host sees, item i for choice i, and reset to the default.
    const std::pair<TarnwickComboBox*, const char*> boxes[] = { { &probe.timingBox(), ParameterIds::loopTiming },
                                                                { &probe.divisionBox(), ParameterIds::loopDivision } };
    for (const auto& [box, id] : boxes)
    {
        const auto choices = choicesOf (id);
        // The sizes must match before the loop starts, since it indexes the box and the choices
        // with the same i.
        ASSERT_EQ (box->getNumItems(), choices.size()) << id;
        for (int i = 0; i < choices.size(); ++i)
        {
            EXPECT_EQ (box->getItemText (i), choices[i]) << id << " " << i;
            // JUCE reserves item id 0 for no selection, so ids run one ahead of the choice index:
            // 1/8 has index 2 and id 3.
            EXPECT_EQ (box->getItemId (i), i + 1) << id << " " << i;
        }
        // Follows the reset id back to an item and compares its text with the default choice. For
        // the division, id 3 leads to index 2 and so to 1/8. An id that no item has gives index -1
        // and an empty text, which fails the comparison.
        EXPECT_EQ (box->getItemText (box->indexOfItemId (box->resetItemId)), choices[static_cast<int> (defaultOf (id))])
            << id;
    }
    // These literals back up the comparison above, which would still pass if box and parameter
    // were reordered together.
    EXPECT_EQ (probe.divisionBox().getItemText (2), "1/8");
    EXPECT_EQ (probe.timingBox().getItemText (0), "Sync");
}

TEST_F (EditorControls, LabelsCarryTheirTextsJustificationColourAndHeight)
{
    using J = juce::Justification;
    struct Case
    {
        juce::Label& label;
        const char* text;
        int justification;
        std::uint32_t colour;
        float height;
    };
    // The caption row expects the Classic text because the editor is fresh and no mode has been
    // set.
    const Case cases[] = {
        { probe.titleLabel(), "ORVANE TARNWICK", J::centredLeft, 0xFFE7EFF2, 25.0f },
        { probe.label (1), "AUTOMATION-DRIVEN TAPE MOTION", J::centredLeft, 0xFFA9B7C3, 10.0f },
        { probe.caption(), "CLASSIC  /  PITCH AND TIME SLOW TOGETHER", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.label (3), "MIX", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.label (4), "OUTPUT", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.label (5), "TENSION", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.timingLabel(), "LOOP TIMING", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.divisionLabel(), "DIVISION", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.loopMsLabel(), "FREE LENGTH", J::centred, 0xFFA9B7C3, 11.0f },
        { probe.footerLabel(), "v0.5  /  WHEEL: FINE  /  SHIFT+WHEEL: FINER  /  DOUBLE CLICK: RESET", J::centred, 0xFFA9B7C3, 9.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getName(), "") << c.text;
        EXPECT_EQ (c.label.getJustificationType().getFlags(), c.justification) << c.text;
        // The loop labels are dimmed in Classic, but through component alpha, so their text colour
        // keeps its full FF alpha byte.
        EXPECT_EQ (c.label.findColour (juce::Label::textColourId).getARGB(), c.colour) << c.text;
        EXPECT_EQ (c.label.getFont().getHeight(), c.height) << c.text;
        EXPECT_FALSE (c.label.getFont().isBold() || c.label.getFont().isItalic()) << c.text;
        EXPECT_TRUE (c.label.isVisible() && c.label.getParentComponent() == editor.get()) << c.text;
    }
}

TEST_F (EditorControls, TabMovesThroughTheControlsInTheirOrderSkippingDisabledOnes)
{
    // A knob's editable text box is part of the knob: focus on it rings the knob.
    const auto owningControls = [this] {
        std::vector<juce::Component*> order;
        for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        {
            // Climbs from a nested component, such as a knob's text box, to the direct child of
            // the editor that holds it. This relies on the traverser returning only descendants of
            // the editor.
            while (c->getParentComponent() != editor.get())
                c = c->getParentComponent();
            // Merges neighbours only. A knob and its text box become one entry, while a control
            // visited again later would appear twice and fail the comparison.
            if (order.empty() || order.back() != c)
                order.push_back (c);
        }
        return order;
    };

    using V = std::vector<juce::Component*>;
    // Classic disables the three loop controls, so focus goes from the last mode button straight
    // to Mix. The extra parentheses keep the commas inside the braces from being read as macro
    // arguments.
    EXPECT_EQ (owningControls(), (V { &probe.speed(), &probe.modeButton (0), &probe.modeButton (1), &probe.modeButton (2),
                                      &probe.mix(), &probe.output(), &probe.tension(), &probe.bypass() }));

    // The timing still has its default, Sync, so the division box joins the order and the free
    // length bar stays out.
    setRaw (processor, ParameterIds::mode, 2.0f);
    EXPECT_EQ (owningControls(), (V { &probe.speed(), &probe.modeButton (0), &probe.modeButton (1), &probe.modeButton (2),
                                      &probe.timingBox(), &probe.divisionBox(), &probe.mix(), &probe.output(),
                                      &probe.tension(), &probe.bypass() }));

    // The free length bar takes the division box's place: its focus order is 7, still ahead of Mix
    // at 8.
    setRaw (processor, ParameterIds::loopTiming, 1.0f);
    EXPECT_EQ (owningControls(), (V { &probe.speed(), &probe.modeButton (0), &probe.modeButton (1), &probe.modeButton (2),
                                      &probe.timingBox(), &probe.loopMs(), &probe.mix(), &probe.output(),
                                      &probe.tension(), &probe.bypass() }));
}

TEST_F (EditorControls, AltClickAndDoubleClickReturnAKnobToItsDefaultAsOneGesture)
{
    struct Case
    {
        TarnwickSlider& knob;
        const char* id;
        // Differs from the parameter's default so that a reset is visible, for example -6 dB
        // against a default of 0.
        float moved;
    };
    const Case cases[] = {
        { probe.speed(), ParameterIds::speed, 40.0f },
        { probe.mix(), ParameterIds::mix, 30.0f },
        { probe.output(), ParameterIds::output, -6.0f },
        { probe.tension(), ParameterIds::tension, 0.5f },
        { probe.loopMs(), ParameterIds::loopMs, 1234.5f },
    };

    // Loop mode with Free timing, so the loop length bar takes clicks too.
    setRaw (processor, ParameterIds::mode, 2.0f);
    setRaw (processor, ParameterIds::loopTiming, 1.0f);

    for (const auto& c : cases)
    {
        for (const bool altClick : { true, false })
        {
            setRaw (processor, c.id, c.moved);
            // Created after setRaw and anew on each pass, so it records the reset alone and not
            // the move that prepared it.
            GestureLog log (*processor.parameters.getParameter (c.id));

            // No mouseUp follows, so an alt-click has to complete its whole gesture within
            // mouseDown.
            if (altClick)
                c.knob.mouseDown (mouseEventFor (c.knob, juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                             | juce::ModifierKeys::leftButtonModifier)));
            else
                c.knob.mouseDoubleClick (mouseEventFor (c.knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));

            EXPECT_EQ (raw (processor, c.id), defaultOf (c.id)) << c.id << (altClick ? " alt-click" : " double-click");
            EXPECT_EQ (log.events, "bse") << c.id << (altClick ? " alt-click" : " double-click");
            // The reset must leave double-click return switched on, or a later double-click would
            // no longer reset the knob.
            EXPECT_TRUE (c.knob.isDoubleClickReturnEnabled()) << c.id;
        }
    }
}
