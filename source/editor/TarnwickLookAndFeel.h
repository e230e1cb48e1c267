// TarnwickLookAndFeel: the editor's dark, two-accent style (cyan values, amber pointers), its
// one typeface (DejaVu Sans, compiled in) and the drawing of mode buttons, the bypass toggle
// and the knobs. Message thread only; owned by the editor, which installs it on itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwick
{
class TarnwickLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** Sets the colour table and makes the typeface from the compiled-in font data. */
    TarnwickLookAndFeel();
    ~TarnwickLookAndFeel() override;

    /** The DejaVu Sans face, whatever font is asked for. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** Mode buttons: rounded ground, outline, amber bar when lit, focus ring. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The bypass toggle: rounded ground, outline, status dot and its text. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Knobs: disc, track and value arcs, inner ring, pointer; the "hero" knob adds tick dots
        and its value in the middle. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The face every text of the editor is drawn with. */
    juce::Typeface::Ptr getTypeface() const { return typeface; }

    /** Makes `lookAndFeel` the framework's default while an editor shows it, so that texts
        drawn outside the editor's own components (menus, bubbles, tooltips) find the same face:
        the framework resolves every font through its default look-and-feel, and a face made
        from memory is not known to it by family name. Calls nest across editors; the last
        removal restores the default that was in place before. Message thread only. */
    static void installAsDefault (TarnwickLookAndFeel& lookAndFeel);

    /** Undoes installAsDefault for `lookAndFeel`. */
    static void removeAsDefault (TarnwickLookAndFeel& lookAndFeel);

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickLookAndFeel)
};
} // namespace tarnwick
