// RenderPicture: a picture of a whole render in the editor's visualizer style: the running
// speed as a cyan line over the dim line of the knob's target in the upper lane, the left and
// right output peaks as amber bars below (red where the output went beyond full scale), with
// a time grid. Drawn by software into an image, so it needs no display. Main thread.
#pragma once

#include "RenderTrace.h"
#include "SafeOutputFile.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace tarnwick
{
namespace RenderPicture
{
/** Draws the trace into a new image of the given size; `title` is shown top left. */
juce::Image draw (const RenderTrace& trace, const juce::String& title, int width = 1600, int height = 480);

/** Draws the trace and writes it as PNG into `file` (committed by the caller). */
bool write (const RenderTrace& trace, const juce::String& title, SafeOutputFile& file);
} // namespace RenderPicture
} // namespace tarnwick
