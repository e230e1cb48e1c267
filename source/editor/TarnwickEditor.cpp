/*
 * Builds the editor's controls, ties them to the processor's parameters and keeps the mode
 * buttons, caption and loop controls in step with the current mode. A click on a mode button only
 * writes the parameter; the attachment then moves the hidden mode slider, whose callback lights
 * the button and refreshes the rest. The constructor relies on its order: controls are configured
 * and given callbacks, then attached, then the display feed and timer start, and the saved size is
 * applied last. The destructor stops the timer and feed before it lets go of the look-and-feel.
 */
#include "editor/TarnwickEditor.h"

#include "editor/TarnwickPalette.h"
#include "processor/ParameterLayout.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
juce::Colour colourOf (std::uint32_t argb) { return juce::Colour (argb); }

// Indexed by tarnwick::indexOf (mode), so the order must stay that of the modes, and a new mode
// needs its own entry.
const char* const modeCaptions[] = {
    "CLASSIC  /  PITCH AND TIME SLOW TOGETHER",
    "MODERN  /  PITCH FALLS, THE EVENT CLOCK STAYS FIXED",
    "LOOP  /  RETURN TO 100% TO RE-ARM THE NEXT CAPTURE",
};

// Making an attachment sends the parameter's current value to the control at once, so the
// control's range, items and callbacks should be in place first.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& parameters, const char* id, Control& control)
{
    // An unknown ID leaves the control unbound rather than failing.
    if (parameters.getParameter (id) == nullptr)
        return {};

    return std::make_unique<Attachment> (parameters, id, control);
}

/** A choice box's items: the parameter's texts with ids from 1, reset to the default. */
void fillChoices (TarnwickComboBox& box, const tarnwick::ChoiceParameterFacts& facts)
{
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
    for (int i = 0; i < facts.numChoices; ++i)
        box.addItem (facts.choices[i], i + 1);

    // The same shift by one applies here: a default index of 0 makes a double-click select id 1.
    box.resetItemId = facts.defaultIndex + 1;
}

/** "v0.5  /  ...": the footer names the version by major and minor number. */
juce::String footerText()
{
    // Cuts at the last dot and leaves the dot out: "0.5.1" becomes "0.5". A version without a dot
    // is kept whole.
    const auto version = juce::String (JucePlugin_VersionString).upToLastOccurrenceOf (".", false, false);
    return "v" + version + "  /  WHEEL: FINE  /  SHIFT+WHEEL: FINER  /  DOUBLE CLICK: RESET";
}
} // namespace

// The visualizer gets a pointer into the processor, which works because the processor outlives the
// editor. Tooltips appear after 650 ms.
TarnwickEditor::TarnwickEditor (TarnwickProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      visualizer (&owner.displayHistory),
      tooltipWindow (this, 650)
{
    visualizer.setTitle ("Speed history and stereo output waveform");
    visualizer.setDescription ("About eight seconds of recent Speed and output peaks. Display only.");
    visualizer.setTooltip ("Cyan: smoothed Speed. Dim line: knob target. Amber: auto-scaled stereo output peaks "
                           "(display only); red means the actual output exceeded unity. History clears across "
                           "transport or display gaps.");

    // Read before anything can resize the window, because resized() stores the current size in the
    // processor. setResizeLimits below already brings the still empty editor up to the minimum
    // size, which would overwrite the saved one.
    const int savedWidth = processorRef.editorWidth.load();
    const int savedHeight = processorRef.editorHeight.load();

    // Menus, bubbles and tooltips resolve their fonts through the framework's default.
    TarnwickLookAndFeel::installAsDefault (lookAndFeel);
    setLookAndFeel (&lookAndFeel);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    namespace facts = tarnwick::ParameterFacts;
    // Defaults come from ParameterFacts, so the double-click value and the parameter's default
    // have one source.
    setupKnob (speedSlider, ParameterIds::speed, "Pitch / Speed",
               "Automate this control in your DAW. 100% plays normally; 0% stops. Wheel is fine, Shift+wheel is "
               "finer. Double-click resets.",
               facts::speed.defaultValue);
    setupKnob (mixSlider, ParameterIds::mix, "Mix", "Latency-aligned dry/wet blend. Double-click resets to 100%.",
               facts::mix.defaultValue);
    setupKnob (outputSlider, ParameterIds::output, "Output", "Output gain. Double-click resets to 0 dB.",
               facts::output.defaultValue);
    setupKnob (tensionSlider, ParameterIds::tension, "Tension",
               "Response curve: 0 is linear; positive values slow down sooner.", facts::tension.defaultValue);

    // The speed knob shows its value inside itself, and in a bubble while dragged.
    speedSlider.getProperties().set ("hero", true);
    // Has to follow setupKnob, which gives the slider a text box below it.
    speedSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The bubble shows on dragging but not on hovering, and is a child of the editor rather than a
    // separate desktop window.
    speedSlider.setPopupDisplayEnabled (true, false, this, 2000);
    speedSlider.setTextValueSuffix (" %");
    mixSlider.setTextValueSuffix (" %");
    outputSlider.setTextValueSuffix (" dB");

    // Whole steps from 0 to 2, one for each mode index.
    modeSlider.setRange (0.0, 2.0, 1.0);
    // Runs whenever the attachment moves the slider, be it from a click, host automation or a
    // restored state. A value of 2 lights the loop button and clears the other two. The buttons
    // are set without notification, so they do not start another change.
    modeSlider.onValueChange = [this] {
        const auto mode = static_cast<int> (modeSlider.getValue());
        juce::TextButton* buttons[] = { &classicButton, &modernButton, &loopButton };

        for (int i = 0; i < 3; ++i)
            buttons[i]->setToggleState (mode == i, juce::dontSendNotification);

        updateModeControls();
    };

    // Row order is mode order, because the loop below uses the row number as the mode index.
    const struct
    {
        juce::TextButton* button;
        const char* tip;
    } modeButtons[] = {
        { &classicButton, "Tape drag: pitch and time slow together, then crossfade to live timing." },
        { &modernButton, "Pitch falls on a fixed event clock. Spectral processing can soften transients." },
        { &loopButton, "Repeat a captured preceding slice. Return Speed to exactly 100% to re-arm." },
    };

    for (int i = 0; i < 3; ++i)
    {
        auto& button = *modeButtons[i].button;
        addAndMakeVisible (button);
        // The lit button follows the parameter, never the click itself.
        button.setClickingTogglesState (false);
        button.setWantsKeyboardFocus (true);
        // Gives 2, 3 and 4, which fits between the speed knob at 1 and the loop timing box at 5.
        button.setExplicitFocusOrder (2 + i);
        button.onClick = [this, i] { selectMode (tarnwick::modeFromIndex (i)); };
        button.setTooltip (modeButtons[i].tip);
    }

    // The items must be in before the attachments are made further down: a combo-box attachment
    // uses the number of items to turn the parameter's normalised value into an item index.
    fillChoices (loopTimingBox, facts::loopTiming);
    fillChoices (loopDivisionBox, facts::loopDivision);

    addAndMakeVisible (loopTimingBox);
    addAndMakeVisible (loopDivisionBox);
    loopTimingBox.setTitle ("Loop timing source");
    loopDivisionBox.setTitle ("Synced loop length");
    loopTimingBox.setTooltip ("Sync uses host tempo; Free uses milliseconds. Changes apply to the next capture. "
                              "Double-click resets to Sync.");
    loopDivisionBox.setTooltip ("Whole-note fractions. 1/1 is four quarter-note beats in any time signature. "
                                "Double-click resets to 1/8.");

    setupKnob (loopMsSlider, ParameterIds::loopMs, "Free loop length",
               "Milliseconds for the next capture. Double-click resets to 250 ms.", facts::loopMs.defaultValue);
    // The style and text box replace the rotary ones that setupKnob has just set, so these lines
    // must come after it.
    loopMsSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    loopMsSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 98, 28);
    loopMsSlider.setTextValueSuffix (" ms");

    // Switching between Sync and Free changes which of the division box and the length slider
    // applies.
    loopTimingBox.onChange = [this] { updateModeControls(); };
    addAndMakeVisible (bypassButton);
    bypassButton.setTooltip ("Smooth bypass, retaining the same host latency.");

    const struct
    {
        juce::Label* label;
        juce::String text;
    } labels[] = {
        { &titleLabel, "ORVANE TARNWICK" },
        { &subtitleLabel, "AUTOMATION-DRIVEN TAPE MOTION" },
        { &modeCaptionLabel, "" },
        { &mixLabel, "MIX" },
        { &outputLabel, "OUTPUT" },
        { &tensionLabel, "TENSION" },
        { &loopTimingLabel, "LOOP TIMING" },
        { &loopDivisionLabel, "DIVISION" },
        { &loopMsLabel, "FREE LENGTH" },
        { &footerLabel, footerText() },
    };

    // Every label first gets the common centred style; the title, subtitle and footer are changed
    // afterwards, so those lines must stay below this loop. The mode caption starts empty and is
    // filled by updateModeControls.
    for (const auto& entry : labels)
    {
        addAndMakeVisible (*entry.label);
        entry.label->setText (entry.text, juce::dontSendNotification);
        entry.label->setJustificationType (juce::Justification::centred);
        entry.label->setColour (juce::Label::textColourId, colourOf (TarnwickPalette::secondaryText));
        entry.label->setFont (juce::Font (11.0f));
    }

    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (juce::Font (25.0f));
    titleLabel.setColour (juce::Label::textColourId, colourOf (TarnwickPalette::primaryText));
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    subtitleLabel.setFont (juce::Font (10.0f));
    footerLabel.setFont (juce::Font (9.0f));

    // From here on the controls take their values from the parameters.
    auto& parameters = processorRef.parameters;
    modeAttachment = attach<SliderAttachment> (parameters, ParameterIds::mode, modeSlider);
    speedAttachment = attach<SliderAttachment> (parameters, ParameterIds::speed, speedSlider);
    mixAttachment = attach<SliderAttachment> (parameters, ParameterIds::mix, mixSlider);
    outputAttachment = attach<SliderAttachment> (parameters, ParameterIds::output, outputSlider);
    tensionAttachment = attach<SliderAttachment> (parameters, ParameterIds::tension, tensionSlider);
    bypassAttachment = attach<ButtonAttachment> (parameters, ParameterIds::bypass, bypassButton);
    loopTimingAttachment = attach<ComboBoxAttachment> (parameters, ParameterIds::loopTiming, loopTimingBox);
    loopDivisionAttachment = attach<ComboBoxAttachment> (parameters, ParameterIds::loopDivision, loopDivisionBox);
    loopMsAttachment = attach<SliderAttachment> (parameters, ParameterIds::loopMs, loopMsSlider);

    speedSlider.setExplicitFocusOrder (1);
    loopTimingBox.setExplicitFocusOrder (5);
    loopDivisionBox.setExplicitFocusOrder (6);
    loopMsSlider.setExplicitFocusOrder (7);
    mixSlider.setExplicitFocusOrder (8);
    outputSlider.setExplicitFocusOrder (9);
    tensionSlider.setExplicitFocusOrder (10);
    bypassButton.setExplicitFocusOrder (11);
    addAndMakeVisible (visualizer);

    // Called once by hand because a slider reports nothing when it is given the value it already
    // holds. With Classic stored, the slider stays at 0 and no button would be lit.
    modeSlider.onValueChange();

    // Slots written while no editor was open belong to no picture of ours; the audio thread
    // starts a new generation when it sees the feed enabled.
    processorRef.displayHistory.discardUnread();
    // Enabled only after the discard, since the other order could throw away fresh slots. The
    // release order keeps the discard's writes ahead of the flag.
    processorRef.displayHistory.enabled.store (1, std::memory_order_release);
    // Ticks arrive about every 33 ms on the message thread, so none can run before this
    // constructor has returned.
    startTimerHz (30);

    // Comes last so that resized() lays out children that have all been added, and so that the
    // saved size replaces the one set along the way.
    setSize (savedWidth, savedHeight);
}

// With the timer stopped first, no tick can reach the visualizer during the teardown.
TarnwickEditor::~TarnwickEditor()
{
    stopTimer();
    processorRef.displayHistory.enabled.store (0, std::memory_order_release);
    // The component base is destroyed after the members, so it must drop its pointer to
    // lookAndFeel while that member still exists.
    setLookAndFeel (nullptr);
    TarnwickLookAndFeel::removeAsDefault (lookAndFeel);
}

// Sets what the knobs have in common; a caller that wants another style or text box changes it
// after this call. The tip serves both as tooltip and as the description for accessibility
// clients.
void TarnwickEditor::setupKnob (TarnwickSlider& slider, const juce::String& parameterId, const juce::String& title,
                                const juce::String& tip, double doubleClickValue)
{
    addAndMakeVisible (slider);
    slider.setTitle (title);
    slider.setDescription (tip);
    slider.setWantsKeyboardFocus (true);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Angles run clockwise from the top. The knob starts at 225 degrees, lower left, and ends at
    // 495, which is 135 degrees, lower right: a sweep of 270 degrees with the gap at the bottom.
    // The last argument makes a drag stop at the ends instead of jumping across the gap.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 110, 24);
    // The modifier adds a second way to reset: a single click with Alt held.
    slider.setDoubleClickReturnValue (true, doubleClickValue, juce::ModifierKeys::altModifier);
    slider.setTooltip (tip);
    slider.setScrollWheelEnabled (true);
    slider.setVelocityBasedMode (false);
    // A drag of about 500 pixels covers the full range.
    slider.setMouseDragSensitivity (500);
    // A plain pointer that the slider does not own; it is null for an unknown ID.
    slider.parameter = processorRef.parameters.getParameter (parameterId);
}

// Leaves the buttons alone: they change when the new value comes back through the mode attachment,
// so a click and host automation take the same path.
void TarnwickEditor::selectMode (tarnwick::Mode mode)
{
    auto* parameter = processorRef.parameters.getParameter (ParameterIds::mode);

    if (parameter == nullptr)
        return;

    // The begin and end calls must stay paired around the write, as hosts use them to tell where a
    // user's edit starts and stops.
    parameter->beginChangeGesture();
    // Hosts take values from 0 to 1, so the index is converted first: over a range of 0 to 2,
    // index 1 becomes 0.5.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (tarnwick::indexOf (mode))));
    parameter->endChangeGesture();
}

// Reads the controls rather than the parameters, so it must run after they have changed; both the
// mode slider's and the timing box's callbacks call it. Loop with Sync enables the division box,
// Loop with Free the length slider, and outside Loop all three controls are off.
void TarnwickEditor::updateModeControls()
{
    const auto mode = tarnwick::modeFromIndex (static_cast<int> (modeSlider.getValue()));
    // The fact is an index and the box holds ids from 1, hence the + 1. An empty selection has id
    // 0 and counts as not free.
    const bool free = loopTimingBox.getSelectedId() == tarnwick::ParameterFacts::loopTimingFree + 1;

    const bool loop = mode == tarnwick::Mode::loop;
    const bool boxesOn = loop;
    const bool divisionOn = loop && ! free;
    const bool lengthOn = loop && free;

    // Disabling does more than dim: a disabled TarnwickComboBox also ignores the double-click
    // reset. The label is only faded.
    const auto apply = [] (juce::Component& control, juce::Label& label, bool on) {
        control.setEnabled (on);
        control.setAlpha (on ? 1.0f : 0.35f);
        label.setAlpha (on ? 1.0f : 0.4f);
    };

    apply (loopTimingBox, loopTimingLabel, boxesOn);
    apply (loopDivisionBox, loopDivisionLabel, divisionOn);
    apply (loopMsSlider, loopMsLabel, lengthOn);

    modeCaptionLabel.setText (modeCaptions[tarnwick::indexOf (mode)], juce::dontSendNotification);
}

void TarnwickEditor::timerCallback()
{
    // Runs on the message thread, so the history is read and the visualizer updated away from the
    // audio thread.
    visualizer.pullHistory();
}
} // namespace tarnwick
