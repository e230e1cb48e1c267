/*
 * Implements the helpers that let editor tests act as user and host: they drain the message queue,
 * build mouse events, call a component's wheel handler directly and write or read parameters by
 * raw value. The parameter helpers do not check the lookup, so the id must name an existing
 * parameter.
 */
#include "EditorTestSupport.h"

using namespace tarnwick;

namespace juce
{
// The framework's own dispatch step (modal loops, and with them runDispatchLoopUntil, are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
void pumpMessages()
{
    // Passing true makes the call return false once the queue is empty, which ends the loop. The
    // cap of 10000 stops a test from hanging when handlers keep posting new messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::MouseEvent mouseEventFor (juce::Component& target, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre (static_cast<float> (target.getWidth()) / 2.0f,
                                     static_cast<float> (target.getHeight()) / 2.0f);
    // Position and mouse-down position are both the centre, both times are equal and the drag flag
    // is false, so the event reads as a press without movement.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now, clicks, false);
}

void wheel (juce::Component& slider, float deltaY, float deltaX, bool reversed, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    slider.mouseWheelMove (mouseEventFor (slider, mods), details);
}

void setRaw (TarnwickProcessor& processor, const char* id, float rawValue)
{
    auto* p = processor.parameters.getParameter (id);
    p->beginChangeGesture();
    // The set sits between begin and end so that listeners see one complete gesture, which
    // GestureLog records as "bse".
    p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    p->endChangeGesture();
}

float raw (TarnwickProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}
} // namespace editortest
