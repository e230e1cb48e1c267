/*
 * Paints the buttons and knobs from the shared palette and supplies one typeface for all text. The
 * constructor fills the colour table and loads the face; the draw methods then work from the state
 * of the component they are handed and keep nothing between calls. Separately, a list shared by
 * all instances records which of them have been installed as the framework's default. Installing
 * and removing edit that list and switch the default to match, and the destructor removes an
 * instance that is still listed.
 */
#include "editor/TarnwickLookAndFeel.h"

#include "editor/TarnwickPalette.h"

#include "TarnwickBinaryData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick
{
namespace
{
juce::Colour colourOf (std::uint32_t argb) { return juce::Colour (argb); }

/** Which of our look-and-feels are installed as the framework's default, newest last, and the
    default that was in place before the first of them. Message thread only. */
struct DefaultInstallation
{
    // These pointers do not own their objects. An entry stays valid because the destructor takes
    // its own object off the list.
    std::vector<TarnwickLookAndFeel*> installed;
    // Weak because the earlier default belongs to someone else and may be destroyed while ours is
    // in place; it then reads as null.
    juce::WeakReference<juce::LookAndFeel> previous;
};

DefaultInstallation& defaultInstallation()
{
    // Created on first use and shared by every instance, which lets several open editors agree on
    // one default.
    static DefaultInstallation installation;
    return installation;
}

/** Fonts made before a default change keep the face they were resolved with, through the
    framework's face cache; clearing it makes the next lookup ask the new default. */
void makeDefault (juce::LookAndFeel* lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}
} // namespace

TarnwickLookAndFeel::TarnwickLookAndFeel()
{
    using namespace TarnwickPalette;

    setColour (juce::Slider::textBoxTextColourId, colourOf (primaryText));
    setColour (juce::Slider::textBoxOutlineColourId, colourOf (outline));
    setColour (juce::Slider::textBoxBackgroundColourId, colourOf (textBoxGround));
    setColour (juce::Slider::thumbColourId, colourOf (cyan));
    setColour (juce::Slider::trackColourId, colourOf (cyan));
    setColour (juce::Slider::backgroundColourId, colourOf (outline));
    setColour (juce::ComboBox::backgroundColourId, colourOf (textBoxGround));
    setColour (juce::ComboBox::textColourId, colourOf (primaryText));
    setColour (juce::ComboBox::outlineColourId, colourOf (outline));
    setColour (juce::PopupMenu::backgroundColourId, colourOf (windowGround));
    setColour (juce::PopupMenu::textColourId, colourOf (primaryText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colourOf (litGround));
    setColour (juce::PopupMenu::highlightedTextColourId, colourOf (primaryText));
    setColour (juce::TextButton::textColourOffId, colourOf (secondaryText));
    setColour (juce::TextButton::textColourOnId, colourOf (primaryText));
    setColour (juce::TooltipWindow::backgroundColourId, colourOf (tooltipGround));
    setColour (juce::TooltipWindow::textColourId, colourOf (primaryText));
    setColour (juce::TooltipWindow::outlineColourId, colourOf (tooltipOutline));

    // The face is made once and kept, so later font lookups only hand out the shared pointer.
    typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSans_ttf,
                                                        static_cast<size_t> (BinaryData::DejaVuSans_ttfSize));
}

TarnwickLookAndFeel::~TarnwickLookAndFeel()
{
    // An owner that forgot to remove it must not leave the framework with a dangling default.
    auto& installed = defaultInstallation().installed;
    // The destructor body runs before the base class is torn down, so the default is switched
    // while this object can still be compared with it.
    if (std::find (installed.begin(), installed.end(), this) != installed.end())
        removeAsDefault (*this);
}

// The requested name and style are ignored, so a bold or italic font also gets this face.
juce::Typeface::Ptr TarnwickLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return typeface;
}

void TarnwickLookAndFeel::installAsDefault (TarnwickLookAndFeel& lookAndFeel)
{
    auto& state = defaultInstallation();

    // An instance is listed at most once, so a single removal undoes any number of installs.
    // Installing it again does not move it to the newest position.
    if (std::find (state.installed.begin(), state.installed.end(), &lookAndFeel) != state.installed.end())
        return;

    // Taken only when the list is empty; later on, the current default could be one of ours and
    // the original would be lost. Example: with P as default, installing A and then B keeps P
    // here. Removing A leaves B as default, and removing B brings P back.
    if (state.installed.empty())
        state.previous = &juce::LookAndFeel::getDefaultLookAndFeel();

    state.installed.push_back (&lookAndFeel);
    makeDefault (&lookAndFeel);
}

void TarnwickLookAndFeel::removeAsDefault (TarnwickLookAndFeel& lookAndFeel)
{
    auto& state = defaultInstallation();
    const auto found = std::find (state.installed.begin(), state.installed.end(), &lookAndFeel);

    if (found == state.installed.end())
        return;

    // Erased before the default is looked at, so that back() below is the newest of the remaining
    // instances and not the one leaving.
    state.installed.erase (found);

    // Someone else may have chosen a default meanwhile: leave theirs alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel)
        return;

    // Another of our instances is still installed, so the default passes to it and the saved one
    // stays stored for the last removal.
    if (! state.installed.empty())
    {
        makeDefault (state.installed.back());
        return;
    }

    makeDefault (state.previous.get()); // null: the framework's own default
    state.previous = nullptr;
}

void TarnwickLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace TarnwickPalette;

    const auto on = button.getToggleState();
    // The half-pixel inset puts the centre of the 1 px outline on pixel centres, so the line
    // covers whole pixels and is not cut off at the component's edge.
    const auto b = button.getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (colourOf (on ? litGround : panel));
    g.fillRoundedRectangle (b, 8.0f);

    // The on state wins over hover and press, so a lit button does not change its outline under
    // the mouse.
    const auto outlineColour = on ? cyan
                                  : ((shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? hoverOutline : outline);
    g.setColour (colourOf (outlineColour));
    g.drawRoundedRectangle (b, 8.0f, 1.0f);

    if (on)
    {
        g.setColour (colourOf (amber));
        // The bar is 24 px wide, centred, and ends 2 px above the bottom of b. For a 276 by 36
        // button it starts at x 126 and spans y 31.5 to 33.5.
        g.fillRoundedRectangle (b.getX() + b.getWidth() / 2.0f - 12.0f, b.getY() + b.getHeight() - 4.0f, 24.0f, 2.0f, 1.0f);
    }

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (colourOf (cyan));
        // An inset of 3 with a corner radius of 5 keeps the focus ring concentric with the outer
        // radius of 8.
        g.drawRoundedRectangle (b.reduced (3.0f), 5.0f, 1.0f);
    }
}

void TarnwickLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    using namespace TarnwickPalette;

    // The pressed state is deliberately not shown: the toggle flips on release anyway.
    const auto on = button.getToggleState();
    const auto b = button.getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (colourOf (on ? bypassOnGround : panel));
    g.fillRoundedRectangle (b, 8.0f);

    g.setColour (colourOf (on ? amber : (shouldDrawButtonAsHighlighted ? hoverOutline : outline)));
    g.drawRoundedRectangle (b, 8.0f, 1.0f);
    // No colour is set in between, so the status dot takes the outline's colour, including its
    // hover shade.
    g.fillEllipse (12.0f, b.getY() + b.getHeight() / 2.0f - 3.0f, 6.0f, 6.0f);

    g.setColour (colourOf (on ? amber : secondaryText));
    g.setFont (juce::Font (11.0f));
    // The text area starts at x 25, clear of the dot that ends at 18, and stops 4 px before the
    // right edge. The max keeps its width from going negative on a button narrower than 29 px.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (25, 0, std::max (0, button.getWidth() - 29), button.getHeight()),
                juce::Justification::centred, true);

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (colourOf (cyan));
        g.drawRoundedRectangle (b.reduced (3.0f), 5.0f, 1.0f);
    }
}

void TarnwickLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    using namespace TarnwickPalette;

    // The flag is a property on the slider itself, so a knob without it is drawn in the plain
    // style.
    const bool hero = static_cast<bool> (slider.getProperties().getWithDefault ("hero", false));
    const auto p = sliderPosProportional;
    // The radius leaves room for what lies outside the disc. A hero knob of 200 px has r = 81, and
    // its tick dots reach 94.2 from the centre, inside the 100 available.
    const auto r = static_cast<float> (std::min (width, height)) * (hero ? 0.405f : 0.40f);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;
    // The pointer and the end of the value arc both use this angle, so they cannot drift apart.
    const auto a = rotaryStartAngle + p * (rotaryEndAngle - rotaryStartAngle);
    const auto w = hero ? 6.0f : 3.0f;

    // Angle 0 points up and grows clockwise.
    const auto pointAt = [cx, cy] (float angle, float distance) {
        return juce::Point<float> (cx + distance * std::sin (angle), cy - distance * std::cos (angle));
    };

    g.setColour (colourOf (knobDisc));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    if (hero)
    {
        // Truncated, so a dot lights once the value has reached it: p = 0.5 gives 20, and dots 0
        // to 20 are lit. Dot 0 is lit even at the minimum.
        const auto lastLit = static_cast<int> (p * 40.0f);

        // 40 equal steps need 41 dots, which puts one on each end of the range.
        for (int i = 0; i <= 40; ++i)
        {
            const auto angle = rotaryStartAngle + static_cast<float> (i) * (rotaryEndAngle - rotaryStartAngle) / 40.0f;
            const auto centre = pointAt (angle, r + 12.0f);
            g.setColour (i <= lastLit ? colourOf (cyan).withAlpha (0.6f) : colourOf (outline));
            g.fillEllipse (centre.x - 1.2f, centre.y - 1.2f, 2.4f, 2.4f);
        }
    }

    // Butt ends stop the stroke exactly at its angle; rounded ones would make the value arc look
    // longer than the value.
    const juce::PathStrokeType arcStroke (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (colourOf (outline));
    g.strokePath (track, arcStroke);

    juce::Path value;
    // Drawn over the full track from the same start angle, so the part of the track beyond the
    // value stays visible.
    value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, a, true);
    g.setColour (colourOf (cyan));
    g.strokePath (value, arcStroke);

    g.setColour (colourOf (knobInnerRing));
    g.drawEllipse (cx - 0.87f * r, cy - 0.87f * r, 1.74f * r, 1.74f * r, 1.0f);

    // Both ends are fractions of r, so the pointer scales with the knob and stays inside the inner
    // ring at 0.87 r.
    const auto pointerFrom = pointAt (a, (hero ? 0.6f : 0.4f) * r);
    const auto pointerTo = pointAt (a, 0.75f * r);
    g.setColour (colourOf (amber));
    g.drawLine (pointerFrom.x, pointerFrom.y, pointerTo.x, pointerTo.y, hero ? 4.0f : 3.0f);

    if (hero)
    {
        const auto box = [] (float left, float top, float boxWidth, float boxHeight) {
            return juce::Rectangle<int> (static_cast<int> (left), static_cast<int> (top),
                                         static_cast<int> (boxWidth), static_cast<int> (boxHeight));
        };

        g.setColour (colourOf (primaryText));
        g.setFont (juce::Font (0.39f * r));
        // The text shows the slider's real value to one decimal, while the arcs follow the
        // proportional position; the two need not be linearly related.
        g.drawText (juce::String (slider.getValue(), 1), box (cx - 0.8f * r, cy - 0.28f * r, 1.6f * r, 0.56f * r),
                    juce::Justification::centred, true);

        g.setColour (colourOf (secondaryText));
        g.setFont (juce::Font (11.0f));
        g.drawText ("PITCH / SPEED %", box (cx - 0.75f * r, cy + 0.32f * r, 1.5f * r, 22.0f),
                    juce::Justification::centred, true);
    }

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (colourOf (cyan).withAlpha (0.8f));
        // The ring follows the rectangle passed in, not the disc, and the max keeps its size from
        // going negative in a tiny area.
        g.drawRoundedRectangle (juce::Rectangle<float> (static_cast<float> (x + 1), static_cast<float> (y + 1),
                                                        static_cast<float> (std::max (0, width - 2)),
                                                        static_cast<float> (std::max (0, height - 2))),
                                8.0f, 1.0f);
    }
}
} // namespace tarnwick
