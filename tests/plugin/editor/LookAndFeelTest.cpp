/*
 * Calls the look-and-feel's drawing methods directly on offscreen images and reads pixels back, so
 * no editor is needed. The knob tests share drawKnob(), which returns the picture together with
 * the geometry expected of it, and pixelAlong(), which turns an angle and a distance into a pixel.
 * The button test does the same through two lambdas that set a state, draw and sample the outline.
 */
#include "editor/TarnwickLookAndFeel.h"
#include "editor/TarnwickPalette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace
{
// Angles run clockwise from 12 o'clock: 1.25 pi is 225 degrees, or 7:30, and 2.75 pi is 495
// degrees, or 4:30 one turn later. The sweep is 270 degrees.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

struct KnobPicture
{
    juce::Image image;
    // Expected centre and track radius in pixels, worked out by the test and not read from the
    // look-and-feel.
    float cx, cy, r;
};

KnobPicture drawKnob (TarnwickLookAndFeel& lookAndFeel, bool hero, int size, double proportion)
{
    juce::Slider slider;
    slider.setRange (0.0, 100.0);
    slider.setValue (proportion * 100.0, juce::dontSendNotification);
    // The "hero" property tells the look-and-feel which of the two knob styles to draw; the radius
    // factor below has to follow the same choice.
    slider.getProperties().set ("hero", hero);

    KnobPicture picture { juce::Image (juce::Image::ARGB, size, size, true), static_cast<float> (size) / 2.0f, static_cast<float> (size) / 2.0f,
                          static_cast<float> (size) * (hero ? 0.405f : 0.40f) };
    juce::Graphics g (picture.image);
    g.fillAll (juce::Colour (TarnwickPalette::panel));
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, static_cast<float> (proportion), startAngle, endAngle, slider);
    return picture;
}

juce::Point<int> pixelAlong (const KnobPicture& k, float angle, float distance)
{
    // Sine drives x and cosine is subtracted from y because zero points up and image rows grow
    // downwards. For the 340 px knob, 7:30 at 0.675 r (92.9 px) gives 170 - 65.7 = 104.3 and 170 +
    // 65.7 = 235.7, so pixel 104, 235.
    return { static_cast<int> (std::floor (k.cx + distance * std::sin (angle))),
             static_cast<int> (std::floor (k.cy - distance * std::cos (angle))) };
}

int litDots (const KnobPicture& k)
{
    int lit = 0;
    for (int i = 0; i <= 40; ++i)
    {
        // Counts 41 ticks, both ends included, which puts them 270 / 40 = 6.75 degrees apart on a
        // circle 12 px outside the track radius.
        const auto angle = startAngle + static_cast<float> (i) * (endAngle - startAngle) / 40.0f;
        const auto centre = pixelAlong (k, angle, k.r + 12.0f);
        // Takes the greenest pixel of a 3 by 3 patch, so a dot whose centre falls between pixels
        // is still found.
        int greenest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                greenest = std::max (greenest, static_cast<int> (k.image.getPixelAt (centre.x + dx, centre.y + dy).getGreen()));
        lit += greenest > 90 ? 1 : 0; // cyan at 0.6 against the grey of an unlit dot
    }
    return lit;
}

std::uint32_t argbAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y).getARGB(); }
} // namespace

TEST (LookAndFeel, ColourTableAndTypeface)
{
    TarnwickLookAndFeel lookAndFeel;

    struct Case
    {
        int id;
        std::uint32_t colour;
    };
    // The colours are written out as literals, so a changed palette entry fails here as well.
    const Case cases[] = {
        { juce::Slider::textBoxTextColourId, 0xFFE7EFF2 },
        { juce::Slider::textBoxBackgroundColourId, 0xFF101820 },
        { juce::Slider::backgroundColourId, 0xFF34434F },
        { juce::Slider::trackColourId, 0xFF70DEEC },
        { juce::ComboBox::backgroundColourId, 0xFF101820 },
        { juce::PopupMenu::backgroundColourId, 0xFF10161D },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF245761 },
        { juce::TextButton::textColourOffId, 0xFFA9B7C3 },
        { juce::TextButton::textColourOnId, 0xFFE7EFF2 },
        { juce::TooltipWindow::backgroundColourId, 0xFF243542 },
        { juce::TooltipWindow::outlineColourId, 0xFF476070 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.colour) << std::hex << c.id;

    const auto face = lookAndFeel.getTypeface();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "DejaVu Sans");
    // Compares pointers: another name, style or height must still yield the very same typeface
    // object.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Anything", 12.0f, juce::Font::italic)), face);
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (11.0f)), face);
}

TEST (LookAndFeel, HeroKnobLightsTicksUpToItsValue)
{
    TarnwickLookAndFeel lookAndFeel;

    struct Case
    {
        double proportion;
        int lit;
    };
    // A tick is lit when its index does not exceed proportion * 40. For 0.4725 that is 18.9, so
    // ticks 0 to 18 make 19; 0.5 gives exactly 20, and tick 20 counts, making 21. Tick 0 is lit
    // even at the minimum.
    const Case cases[] = { { 0.0, 1 }, { 0.4725, 19 }, { 0.5, 21 }, { 1.0, 41 } };
    for (const auto& c : cases)
        EXPECT_EQ (litDots (drawKnob (lookAndFeel, true, 340, c.proportion)), c.lit) << c.proportion;
}

TEST (LookAndFeel, KnobTrackValueArcAndPointer)
{
    TarnwickLookAndFeel lookAndFeel;

    // Hero at 340: r = 137.7, track 6 px; its top point lies at y = 32.3.
    const auto atMin = drawKnob (lookAndFeel, true, 340, 0.0);
    const auto atMax = drawKnob (lookAndFeel, true, 340, 1.0);
    EXPECT_FLOAT_EQ (atMin.r, 137.7f);
    // The 6 px track spans about 29.3 to 35.3 here, so row 32 is fully covered and has the pure
    // colour. At the minimum no value arc reaches the top; at the maximum it passes over it.
    EXPECT_EQ (argbAt (atMin.image, { 170, 32 }), TarnwickPalette::outline);
    EXPECT_EQ (argbAt (atMax.image, { 170, 32 }), TarnwickPalette::cyan);

    // Pointer, 4 px, from 0.6 r to 0.75 r: at 7:30 at the minimum, at 4:30 at the maximum.
    EXPECT_EQ (argbAt (atMin.image, pixelAlong (atMin, startAngle, 0.675f * atMin.r)), TarnwickPalette::amber);
    EXPECT_EQ (argbAt (atMax.image, pixelAlong (atMax, endAngle, 0.675f * atMax.r)), TarnwickPalette::amber);
    // The maximum's pointer position must show bare disc at the minimum, which proves that the
    // pointer moved. The distance 0.675 r is the middle of the pointer's length.
    EXPECT_EQ (argbAt (atMin.image, pixelAlong (atMin, endAngle, 0.675f * atMin.r)), TarnwickPalette::knobDisc);

    // Small knob at 100: r = 40, track 3 px at y = 10; pointer from 0.4 r.
    const auto small = drawKnob (lookAndFeel, false, 100, 0.5);
    EXPECT_FLOAT_EQ (small.r, 40.0f);
    EXPECT_EQ (argbAt (small.image, { 50, 10 }), TarnwickPalette::outline); // value arc ends at the top
    // 0.3 rad is about 17 degrees past the start, well inside the 135 degrees that the value arc
    // covers at 0.5.
    EXPECT_EQ (argbAt (small.image, pixelAlong (small, startAngle + 0.3f, 40.0f)), TarnwickPalette::cyan);
    EXPECT_EQ (argbAt (small.image, { 50, 50 - 23 }), TarnwickPalette::amber);    // 0.575 r up
    EXPECT_EQ (argbAt (small.image, { 50, 50 - 12 }), TarnwickPalette::knobDisc); // inside 0.4 r
}

TEST (LookAndFeel, ButtonOutlinesFollowStateAndHover)
{
    TarnwickLookAndFeel lookAndFeel;
    juce::TextButton button ("MODERN");
    button.setSize (200, 36);
    juce::ToggleButton toggle ("BYPASS");
    toggle.setSize (114, 30);

    // Samples the middle of the top edge, where only the outline should show; the red background
    // argument must not appear there.
    const auto outlineOf = [&] (bool on, bool highlighted, bool down) {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 200, 36, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        return image.getPixelAt (100, 0).getARGB();
    };

    EXPECT_EQ (outlineOf (false, false, false), TarnwickPalette::outline);
    EXPECT_EQ (outlineOf (false, true, false), TarnwickPalette::hoverOutline);
    EXPECT_EQ (outlineOf (false, false, true), TarnwickPalette::hoverOutline);
    EXPECT_EQ (outlineOf (true, false, false), TarnwickPalette::cyan);
    // The on state wins over hover and press.
    EXPECT_EQ (outlineOf (true, true, true), TarnwickPalette::cyan);

    // Returns two samples: the middle of the top edge and the dot at the left, at half the height.
    const auto toggleOutline = [&] (bool on, bool highlighted, bool down) {
        toggle.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 114, 30, true);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, toggle, highlighted, down);
        return std::make_pair (image.getPixelAt (57, 0).getARGB(), image.getPixelAt (14, 15).getARGB());
    };

    // Pressed but not hovered keeps the off outline; the dot shares the outline's colour.
    EXPECT_EQ (toggleOutline (false, false, true), std::make_pair (TarnwickPalette::outline, TarnwickPalette::outline));
    EXPECT_EQ (toggleOutline (false, true, false).first, TarnwickPalette::hoverOutline);
    EXPECT_EQ (toggleOutline (true, false, false), std::make_pair (TarnwickPalette::amber, TarnwickPalette::amber));
}
