// TarnwickEditor: the plug-in's resizable window. Puts the nine parameters on screen through
// the framework's attachments, explains the current mode, dims the loop controls that do not
// apply, feeds the visualizer from the processor's display history at 30 Hz and remembers its
// size in the processor. Message thread; created by the processor's createEditor, owned and
// destroyed by the host's window, always outlived by the processor.
#pragma once

#include "editor/TarnwickComboBox.h"
#include "editor/TarnwickLookAndFeel.h"
#include "editor/TarnwickSlider.h"
#include "editor/TarnwickVisualizer.h"
#include "processor/ParameterFacts.h"
#include "processor/TarnwickProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tarnwick
{
/** Where every child of the editor goes, for one window size. */
struct EditorLayout
{
    juce::Rectangle<int> title, subtitle, bypass, speedKnob, caption, loopTimingBox, loopDivisionBox,
        loopMsSlider, visualizer, footer;
    std::array<juce::Rectangle<int>, 3> modeButtons, loopLabels, knobs, knobLabels;
};

class TarnwickEditor final : public juce::AudioProcessorEditor,
                             private juce::Timer
{
public:
    /** Builds the window for `owner`; called only by the processor's createEditor. */
    explicit TarnwickEditor (TarnwickProcessor& owner);

    /** Stops the feed, removes the look-and-feel, then lets the members go in reverse order. */
    ~TarnwickEditor() override;

    /** Window ground, header panel, logo and header line. */
    void paint (juce::Graphics& g) override;

    /** Stores the size in the processor and lays the children out (not below the limits). */
    void resized() override;

    /** Every child's rectangle for a window of width x height: a pure function. */
    static EditorLayout computeLayout (int width, int height);

    static constexpr int minimumWidth = tarnwick::EditorFacts::minimumWidth,
                         minimumHeight = tarnwick::EditorFacts::minimumHeight,
                         maximumWidth = tarnwick::EditorFacts::maximumWidth,
                         maximumHeight = tarnwick::EditorFacts::maximumHeight;

private:
    friend struct TarnwickEditorProbe; // the tests look at the controls

    /** Takes the slots that arrived since the last tick into the visualizer. */
    void timerCallback() override;

    /** Configures one knob and binds its wheel to the parameter `parameterId`. */
    void setupKnob (TarnwickSlider& slider, const juce::String& parameterId, const juce::String& title,
                    const juce::String& tip, double doubleClickValue);

    /** Writes `mode` as one complete host gesture. */
    void selectMode (tarnwick::Mode mode);

    /** Caption text and the loop controls' enabled state and opacity for the current mode. */
    void updateModeControls();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    TarnwickProcessor& processorRef;
    TarnwickLookAndFeel lookAndFeel;

    TarnwickSlider speedSlider, mixSlider, outputSlider, tensionSlider, loopMsSlider;
    juce::Slider modeSlider; // never shown: carries the mode index for its attachment
    TarnwickComboBox loopTimingBox, loopDivisionBox;
    juce::TextButton classicButton { "CLASSIC" }, modernButton { "MODERN" }, loopButton { "LOOP" };
    juce::ToggleButton bypassButton { "BYPASS" };
    juce::Label titleLabel, subtitleLabel, modeCaptionLabel, mixLabel, outputLabel, tensionLabel,
        loopTimingLabel, loopDivisionLabel, loopMsLabel, footerLabel;
    TarnwickVisualizer visualizer;
    juce::TooltipWindow tooltipWindow;

    std::unique_ptr<SliderAttachment> speedAttachment, mixAttachment, outputAttachment, tensionAttachment,
        modeAttachment;
    std::unique_ptr<SliderAttachment> loopMsAttachment;
    std::unique_ptr<ComboBoxAttachment> loopTimingAttachment, loopDivisionAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickEditor)
};
} // namespace tarnwick
