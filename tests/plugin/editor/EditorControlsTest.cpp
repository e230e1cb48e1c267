#include "EditorTestSupport.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace editortest;

namespace
{
struct EditorControls : public ::testing::Test
{
    TarnwickProcessor processor;
    std::unique_ptr<TarnwickEditor> editor { static_cast<TarnwickEditor*> (processor.createEditor()) };
    TarnwickEditorProbe probe { *editor };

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

TEST_F (EditorControls, ModeAndTimingDecideWhichLoopControlsApply)
{
    struct Case
    {
        float mode, timing;
        bool timingOn, divisionOn, lengthOn;
        const char* caption;
    };
    const Case cases[] = {
        { 0, 0, false, false, false, "CLASSIC  /  PITCH AND TIME SLOW TOGETHER" },
        { 1, 1, false, false, false, "MODERN  /  PITCH FALLS, THE EVENT CLOCK STAYS FIXED" },
        { 2, 0, true, true, false, "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE" },
        { 2, 1, true, false, true, "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE" },
        { 0, 1, false, false, false, "CLASSIC  /  PITCH AND TIME SLOW TOGETHER" },
    };

    for (const auto& c : cases)
    {
        setRaw (processor, ParameterIds::loopTiming, c.timing);
        setRaw (processor, ParameterIds::mode, c.mode);

        const auto where = ::testing::Message() << "mode " << c.mode << ", timing " << c.timing;
        const struct { juce::Component& control; juce::Label& label; bool on; } rows[] = {
            { probe.timingBox(), probe.timingLabel(), c.timingOn },
            { probe.divisionBox(), probe.divisionLabel(), c.divisionOn },
            { probe.loopMs(), probe.loopMsLabel(), c.lengthOn },
        };

        for (const auto& row : rows)
        {
            EXPECT_EQ (row.control.isEnabled(), row.on) << where;
            // Opacity is kept in 8 bits.
            EXPECT_NEAR (row.control.getAlpha(), row.on ? 1.0f : 0.35f, 0.5f / 255.0f) << where;
            EXPECT_NEAR (row.label.getAlpha(), row.on ? 1.0f : 0.4f, 0.5f / 255.0f) << where;
        }

        EXPECT_EQ (probe.caption().getText(), c.caption) << where;
        EXPECT_EQ (litButton(), static_cast<int> (c.mode)) << where;
    }
}

TEST_F (EditorControls, HostAutomationFromAnotherThreadMovesTheLitButton)
{
    // A host's automation arrives on its own thread; the attachment forwards it to the
    // message thread asynchronously.
    std::thread host ([this] { processor.parameters.getParameter (ParameterIds::mode)->setValueNotifyingHost (1.0f); });
    host.join();
    pumpMessages();

    EXPECT_EQ (litButton(), 2);
    EXPECT_EQ (probe.caption().getText(), "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE");
    EXPECT_TRUE (probe.timingBox().isEnabled());
}

TEST_F (EditorControls, ClickingAModeButtonIsOneCompleteGesture)
{
    GestureLog log (*processor.parameters.getParameter (ParameterIds::mode));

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
    EXPECT_EQ (litButton(), 1);

    probe.modeButton (2).triggerClick();
    pumpMessages();
    EXPECT_EQ (log.events, "bsebsebse");
    EXPECT_EQ (raw (processor, ParameterIds::mode), 2.0f);
    EXPECT_EQ (litButton(), 2);
}

TEST_F (EditorControls, DoubleClickResetsAnEnabledChoiceBoxOnly)
{
    setRaw (processor, ParameterIds::loopDivision, 5.0f);
    setRaw (processor, ParameterIds::loopTiming, 1.0f);

    // Classic: both boxes disabled, nothing changes.
    probe.timingBox().mouseDoubleClick (mouseEventFor (probe.timingBox(), {}, 2));
    probe.divisionBox().mouseDoubleClick (mouseEventFor (probe.divisionBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopTiming), 1.0f);
    EXPECT_EQ (raw (processor, ParameterIds::loopDivision), 5.0f);

    // Loop with Sync timing: the division box is live; the reset reaches the parameter at once.
    setRaw (processor, ParameterIds::mode, 2.0f);
    setRaw (processor, ParameterIds::loopTiming, 0.0f);
    probe.divisionBox().mouseDoubleClick (mouseEventFor (probe.divisionBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopDivision), 2.0f);
    EXPECT_EQ (probe.divisionBox().getText(), "1/8");

    setRaw (processor, ParameterIds::loopTiming, 1.0f);
    probe.timingBox().mouseDoubleClick (mouseEventFor (probe.timingBox(), {}, 2));
    EXPECT_EQ (raw (processor, ParameterIds::loopTiming), 0.0f);
    EXPECT_EQ (probe.timingBox().getText(), "Sync");
}

TEST_F (EditorControls, ChoiceBoxesNameThemselvesByTitleForAccessibility)
{
    auto timing = probe.timingBox().createAccessibilityHandler();
    auto division = probe.divisionBox().createAccessibilityHandler();

    EXPECT_EQ (timing->getTitle(), "Loop timing source");
    EXPECT_EQ (division->getTitle(), "Synced loop length");
    EXPECT_EQ (timing->getRole(), juce::AccessibilityRole::comboBox);
    ASSERT_NE (division->getValueInterface(), nullptr);
    EXPECT_EQ (division->getValueInterface()->getCurrentValueAsString(), "1/8");
    EXPECT_TRUE (timing->getHelp().startsWith ("Sync uses host tempo"));
}

TEST_F (EditorControls, TitlesTooltipsAndFocusOrder)
{
    struct Case { juce::Component& control; const char* title; int focusOrder; };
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
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().startAngleRadians, 3.9269909f);
        EXPECT_FLOAT_EQ (knob->getRotaryParameters().endAngleRadians, 8.6393799f);
        EXPECT_TRUE (knob->getRotaryParameters().stopAtEnd);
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
    EXPECT_EQ (probe.output().getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (probe.loopMs().getDoubleClickReturnValue(), 250.0);
    EXPECT_EQ (probe.speed().getDoubleClickReturnValue(), 100.0);
    EXPECT_TRUE (static_cast<bool> (probe.speed().getProperties()["hero"]));
}
