// DemoJob: tarnwick-render --demo DIR. Writes the built-in test signal and renders a tape stop
// of it in each mode (Classic, Modern, Loop) into DIR, each with its picture, through the same
// path as a file render. Main thread.
#pragma once

#include "RenderOptions.h"
#include "RendererMain.h"

#include <string>
#include <vector>

namespace tarnwick
{
/** The files the demo writes into its directory, in order. */
std::vector<std::string> demoFileNames();

/** Runs the demo into options.demoDirectory; returns the exit code (RenderExit). */
int runDemo (const RenderOptions& options, const RendererConsole& console);
} // namespace tarnwick
