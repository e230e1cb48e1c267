// TarnwickSlider: a knob whose mouse wheel steps its parameter finely on the parameter's
// normalised scale (Shift: finer), each wheel event one complete host gesture. Message thread;
// owned by the editor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
class TarnwickSlider final : public juce::Slider
{
public:
    TarnwickSlider() = default;

    /** Steps the parameter by 1 % (Shift: 0.1 %) of its normalised range per unit of wheel
        delta; ignored while disabled, with the wheel off, without a parameter or during a drag. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The parameter this knob shows; owned by the processor's parameter tree, which outlives
        the editor. Null until the editor binds it. */
    juce::RangedAudioParameter* parameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickSlider)
};
} // namespace tarnwick
