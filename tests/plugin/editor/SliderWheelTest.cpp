/*
 * Sends wheel events to the editor's sliders and checks the parameter value, the slider and the
 * gestures reported to the host. The fixture holds one processor with its editor and a log on the
 * speed parameter; setSpeed() puts both into a known state before the wheel is turned. The tests
 * cover the step size, the ends of the range, the situations in which the wheel is ignored, and
 * deltas that are not finite.
 */
#include "EditorTestSupport.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using namespace editortest;

namespace
{
struct KnobWheel : public ::testing::Test
{
    // Declaration order matters: each later member refers to an earlier one. Destruction runs
    // backwards, so the log removes its listener and the editor goes while the processor still
    // exists.
    TarnwickProcessor processor;
    std::unique_ptr<TarnwickEditor> editor { static_cast<TarnwickEditor*> (processor.createEditor()) };
    TarnwickEditorProbe probe { *editor };
    GestureLog log { *processor.parameters.getParameter (ParameterIds::speed) };

    void setSpeed (float value)
    {
        setRaw (processor, ParameterIds::speed, value);
        // setRaw() itself leaves "bse" in the log, so it is cleared to record just what the wheel
        // causes.
        log.events.clear();
        speedBefore = raw (processor, ParameterIds::speed); // 50 snapped to the interval
    }

    float speedBefore = 0.0f;
};
} // namespace

TEST_F (KnobWheel, StepsOnTheNormalisedScaleAsOneGesturePerEvent)
{
    struct Case
    {
        const char* what;
        float deltaY, deltaX;
        bool reversed;
        juce::ModifierKeys mods;
        float expected;
    };
    // One unit of delta moves the knob by 1 % of the range, here 1.0. A notch gives 50 + 0.234375,
    // snapped to 50.234; Shift divides the step by ten, so 0.0234 becomes 0.023.
    const Case cases[] = {
        { "one notch", 0.234375f, 0.0f, false, {}, 50.234f },
        { "one notch with Shift", 0.234375f, 0.0f, false, juce::ModifierKeys::shiftModifier, 50.023f },
        { "notch down", -0.234375f, 0.0f, false, {}, 49.766f },
        { "horizontal when vertical is zero", 0.0f, 0.5f, false, {}, 50.5f },
        { "natural scrolling flips", 0.234375f, 0.0f, true, {}, 49.766f },
    };

    for (const auto& c : cases)
    {
        setSpeed (50.0f);
        wheel (probe.speed(), c.deltaY, c.deltaX, c.reversed, c.mods);

        EXPECT_NEAR (raw (processor, ParameterIds::speed), c.expected, 1.0e-4f) << c.what;
        // Snapped to the parameter's 0.001 interval, and the knob shows what the host got.
        EXPECT_EQ (static_cast<float> (probe.speed().getValue()), raw (processor, ParameterIds::speed)) << c.what;
        // One begin, one set and one end: a second "s" would mean that the value was sent to the
        // host twice.
        EXPECT_EQ (log.events, "bse") << c.what;
    }
}

TEST_F (KnobWheel, AtTheEndOfTheRangeNothingIsSent)
{
    setSpeed (100.0f);
    // The step is cut off at the end of the range, which leaves the value unchanged, so not even
    // an empty gesture may be reported.
    wheel (probe.speed(), 0.234375f);
    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    EXPECT_EQ (log.events, "");

    setSpeed (0.0f);
    wheel (probe.speed(), -1.0f);
    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    EXPECT_EQ (log.events, "");

    // A step the interval snaps back to the same value is no change either.
    setSpeed (50.0f);
    // The step is 0.00001 / 10 = 0.000001, far below half of the 0.001 interval.
    wheel (probe.speed(), 0.00001f, 0.0f, false, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    EXPECT_EQ (log.events, "");
}

TEST_F (KnobWheel, IgnoredDuringADragWhileDisabledOrWithoutAParameter)
{
    setSpeed (50.0f);

    // A mouse button among the modifiers is how the event says that a drag is under way.
    for (auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                         juce::ModifierKeys::middleButtonModifier })
        wheel (probe.speed(), 0.234375f, 0.0f, false, juce::ModifierKeys (button));

    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    EXPECT_EQ (log.events, "");

    probe.speed().setScrollWheelEnabled (false);
    wheel (probe.speed(), 0.234375f);
    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    probe.speed().setScrollWheelEnabled (true);

    // The loop-length bar is disabled outside Loop with Free timing.
    const auto loopMsBefore = raw (processor, ParameterIds::loopMs);
    wheel (probe.loopMs(), 0.234375f);
    EXPECT_EQ (raw (processor, ParameterIds::loopMs), loopMsBefore);

    // Mode 2 and timing 1 are Loop and Free, the combination that enables the bar, so the same
    // control now has to respond.
    setRaw (processor, ParameterIds::mode, 2.0f);
    setRaw (processor, ParameterIds::loopTiming, 1.0f);
    wheel (probe.loopMs(), 1.0f);
    // Skewed range: one unit of delta is 1 % of the normalised scale, a few ms near 250.
    const auto normalisedBefore = processor.parameters.getParameter (ParameterIds::loopMs)->convertTo0to1 (loopMsBefore);
    EXPECT_NEAR (processor.parameters.getParameter (ParameterIds::loopMs)->getValue(), normalisedBefore + 0.01f, 2.0e-4f);
    EXPECT_GT (raw (processor, ParameterIds::loopMs), loopMsBefore);

    // No parameter is attached here. A plain juce::Slider would move on the wheel, but this one
    // must keep its value.
    TarnwickSlider unbound;
    unbound.setRange (0.0, 100.0);
    unbound.setValue (50.0);
    wheel (unbound, 0.234375f);
    EXPECT_EQ (unbound.getValue(), 50.0);
}

TEST_F (KnobWheel, NonFiniteDeltaMovesNothing)
{
    setSpeed (50.0f);
    wheel (probe.speed(), std::numeric_limits<float>::quiet_NaN());
    // Infinity needs its own check: merely limiting it to the range would send the knob to 100.
    wheel (probe.speed(), std::numeric_limits<float>::infinity());
    EXPECT_EQ (raw (processor, ParameterIds::speed), speedBefore);
    EXPECT_EQ (log.events, "");
}
