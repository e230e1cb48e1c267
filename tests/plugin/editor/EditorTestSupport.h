// Helpers for the editor tests: reach the editor's controls, pump the message loop, fake
// wheel and click events, and record the gestures a parameter reports to the host.
#pragma once

#include "editor/TarnwickEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace tarnwick
{
/** The tests' view of the editor's members (the editor's friend, so in its namespace). */
struct TarnwickEditorProbe
{
    explicit TarnwickEditorProbe (TarnwickEditor& e) : editor (e) {}

    TarnwickEditor& editor;

    TarnwickLookAndFeel& lookAndFeel() { return editor.lookAndFeel; }
    TarnwickSlider& speed() { return editor.speedSlider; }
    TarnwickSlider& mix() { return editor.mixSlider; }
    TarnwickSlider& output() { return editor.outputSlider; }
    TarnwickSlider& tension() { return editor.tensionSlider; }
    TarnwickSlider& loopMs() { return editor.loopMsSlider; }
    juce::Slider& modeSlider() { return editor.modeSlider; }
    TarnwickComboBox& timingBox() { return editor.loopTimingBox; }
    TarnwickComboBox& divisionBox() { return editor.loopDivisionBox; }
    juce::TextButton& modeButton (int i) { return i == 0 ? editor.classicButton : (i == 1 ? editor.modernButton : editor.loopButton); }
    juce::ToggleButton& bypass() { return editor.bypassButton; }
    juce::Label& caption() { return editor.modeCaptionLabel; }
    juce::Label& timingLabel() { return editor.loopTimingLabel; }
    juce::Label& divisionLabel() { return editor.loopDivisionLabel; }
    juce::Label& loopMsLabel() { return editor.loopMsLabel; }
    juce::Label& titleLabel() { return editor.titleLabel; }
    juce::Label& footerLabel() { return editor.footerLabel; }
    /** The ten labels in their declaration order (0 title ... 9 footer). */
    juce::Label& label (int i)
    {
        juce::Label* labels[] = { &editor.titleLabel, &editor.subtitleLabel, &editor.modeCaptionLabel, &editor.mixLabel,
                                  &editor.outputLabel, &editor.tensionLabel, &editor.loopTimingLabel,
                                  &editor.loopDivisionLabel, &editor.loopMsLabel, &editor.footerLabel };
        return *labels[i];
    }
    TarnwickVisualizer& visualizer() { return editor.visualizer; }
    void tick() { editor.timerCallback(); }
};
} // namespace tarnwick

namespace editortest
{
/** Runs the messages waiting on the message thread (async attachment updates, clicks, timers). */
void pumpMessages();

/** A mouse event on `target` with the given modifiers. */
juce::MouseEvent mouseEventFor (juce::Component& target, juce::ModifierKeys mods, int clicks = 1);

/** Sends one wheel event to `slider` as the framework would. */
void wheel (juce::Component& slider, float deltaY, float deltaX = 0.0f, bool reversed = false,
            juce::ModifierKeys mods = {});

/** Sets a parameter as the host would (complete gesture), by raw value. */
void setRaw (tarnwick::TarnwickProcessor& processor, const char* id, float rawValue);

/** Raw value of a parameter. */
float raw (tarnwick::TarnwickProcessor& processor, const char* id);

/** Records what one parameter tells its listeners: "b" gesture begin, "s" value set, "e" end. */
class GestureLog final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    std::string events;

private:
    void parameterValueChanged (int, float) override { events += "s"; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? "b" : "e"; }

    juce::AudioProcessorParameter& parameter;
};
} // namespace editortest
