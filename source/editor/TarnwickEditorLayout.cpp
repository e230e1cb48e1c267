// The window's own drawing and geometry: background, header and logo, and where every child
// goes for a given size. Part of TarnwickEditor (message thread).
#include "editor/TarnwickEditor.h"

#include "editor/TarnwickPalette.h"

#include <algorithm>

namespace tarnwick
{
namespace
{
// The palette holds plain ARGB integers, so each one passes through here on its way to a
// juce::Colour.
juce::Colour colourOf (std::uint32_t argb) { return juce::Colour (argb); }
} // namespace

void TarnwickEditor::paint (juce::Graphics& g)
{
    using namespace TarnwickPalette;

    g.fillAll (colourOf (windowGround));

    g.setColour (colourOf (panel));
    // The 12 px inset leaves a rim of the window ground showing around the panel.
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (12.0f), 14.0f);

    g.setColour (colourOf (cyan));
    // The logo square spans x 28 to 56, and computeLayout starts the title at x 68, so moving one
    // means checking the other.
    g.fillRoundedRectangle (28.0f, 29.0f, 28.0f, 28.0f, 7.0f);
    g.setColour (colourOf (windowGround));
    g.drawLine (34.0f, 37.0f, 48.0f, 37.0f, 2.0f);
    g.drawLine (34.0f, 43.0f, 44.0f, 43.0f, 2.0f);
    g.drawLine (34.0f, 49.0f, 40.0f, 49.0f, 2.0f);

    g.setColour (colourOf (outline));
    g.drawHorizontalLine (84, 28.0f, static_cast<float> (getWidth() - 28));
}

EditorLayout TarnwickEditor::computeLayout (int width, int height)
{
    // Two outer margins of 28 and two gaps of 8 make up the 72. At width 900, c is 276 and the
    // buttons start at 28, 312 and 596; the last ends at 872, which keeps the right margin.
    const auto c = (width - 72) / 3;
    // Extra height goes to the speed knob first: from height 760 to 960, d grows from 200 to 400
    // while the visualizer stays 128 high. Above 960 the visualizer grows instead, and below 760
    // it shrinks.
    const auto d = std::clamp (height - 560, 200, 400);
    // The rows under the speed knob hang on y0 and y1, so they move down together as d grows.
    const auto y0 = 206 + d;
    const auto y1 = 272 + d;
    // Three equal columns, with h0 centring a 116 px knob in its column. At width 900, g is 281
    // and h0 is 82, so the knobs start at 110, 391 and 672.
    const auto g = (width - 56) / 3;
    const auto h0 = (g - 116) / 2;

    EditorLayout layout;
    layout.title = { 68, 22, width - 240, 32 };
    layout.subtitle = { 68, 57, width - 240, 18 };
    layout.bypass = { width - 142, 28, 114, 30 };
    layout.speedKnob = { width / 2 - d / 2, 152, d, d };
    layout.caption = { 28, 156 + d, width - 56, 18 };
    layout.loopTimingBox = { 28, y0, 116, 30 };
    layout.loopDivisionBox = { 156, y0, 116, 30 };
    layout.loopMsSlider = { 284, y0, width - 312, 30 };
    layout.visualizer = { 28, y1 + 116, width - 56, height - (y1 + 116) - 44 };
    layout.footer = { 28, height - 30, width - 56, 18 };

    for (int i = 0; i < 3; ++i)
    {
        layout.modeButtons[(size_t) i] = { 28 + i * (c + 8), 98, c, 36 };
        layout.knobs[(size_t) i] = { 28 + h0 + i * g, y1, 116, 100 };
        layout.knobLabels[(size_t) i] = { 28 + i * g, y1 - 20, g, 18 };
    }

    layout.loopLabels = { juce::Rectangle<int> { 28, y0 - 22, 116, 18 },
                          juce::Rectangle<int> { 156, y0 - 22, 116, 18 },
                          juce::Rectangle<int> { 284, y0 - 22, width - 312, 18 } };
    return layout;
}

void TarnwickEditor::resized()
{
    // A host forcing a size below the limits leaves everything where it was, unsaved.
    if (getWidth() < minimumWidth || getHeight() < minimumHeight)
        return;

    // Stored after the guard, so a size below the minimum never replaces the last usable one.
    processorRef.editorWidth.store (getWidth());
    processorRef.editorHeight.store (getHeight());

    const auto layout = computeLayout (getWidth(), getHeight());

    titleLabel.setBounds (layout.title);
    subtitleLabel.setBounds (layout.subtitle);
    bypassButton.setBounds (layout.bypass);
    speedSlider.setBounds (layout.speedKnob);
    modeCaptionLabel.setBounds (layout.caption);
    loopTimingBox.setBounds (layout.loopTimingBox);
    loopDivisionBox.setBounds (layout.loopDivisionBox);
    loopMsSlider.setBounds (layout.loopMsSlider);
    visualizer.setBounds (layout.visualizer);
    footerLabel.setBounds (layout.footer);

    // The position in these arrays is the link to the layout: index i must mean the same column in
    // a control array and its label array, and the loop labels must follow the order timing,
    // division, milliseconds.
    juce::Component* buttons[] = { &classicButton, &modernButton, &loopButton };
    juce::Component* loopLabels[] = { &loopTimingLabel, &loopDivisionLabel, &loopMsLabel };
    juce::Component* knobs[] = { &mixSlider, &outputSlider, &tensionSlider };
    juce::Component* knobLabels[] = { &mixLabel, &outputLabel, &tensionLabel };

    for (size_t i = 0; i < 3; ++i)
    {
        buttons[i]->setBounds (layout.modeButtons[i]);
        loopLabels[i]->setBounds (layout.loopLabels[i]);
        knobs[i]->setBounds (layout.knobs[i]);
        knobLabels[i]->setBounds (layout.knobLabels[i]);
    }
}
} // namespace tarnwick
