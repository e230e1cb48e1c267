#include "editor/TarnwickSlider.h"

#include <cmath>

namespace tarnwick
{
void TarnwickSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || ! isScrollWheelEnabled())
        return;

    // A wheel turn during a drag would fight the drag's own gesture.
    if (parameter == nullptr || event.mods.isAnyMouseButtonDown())
        return;

    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    auto normalised = static_cast<double> (parameter->convertTo0to1 (static_cast<float> (getValue())));

    if (std::isfinite (delta))
    {
        const auto step = event.mods.isShiftDown() ? 0.001 : 0.01;
        const auto sign = wheel.isReversed ? -1.0 : 1.0;
        normalised = juce::jlimit (0.0, 1.0, normalised + sign * static_cast<double> (delta) * step);
    }

    // The parameter maps back into its range and snaps to its interval.
    const auto value = parameter->convertFrom0to1 (static_cast<float> (normalised));

    if (static_cast<double> (value) == getValue())
        return;

    setValue (static_cast<double> (value), juce::dontSendNotification);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}
} // namespace tarnwick
