// RenderJob: one file render, IN to OUT: checks the paths, opens the input, sets up the
// processor (state file, then options), renders through OfflineRender into temporary files,
// renames them into place and prints the summary. Main thread.
#pragma once

#include "RenderOptions.h"
#include "RendererMain.h"

namespace tarnwick
{
/** Renders options.inputPath into options.outputPath; returns the exit code (RenderExit). */
int renderFile (const RenderOptions& options, const RendererConsole& console);
} // namespace tarnwick
