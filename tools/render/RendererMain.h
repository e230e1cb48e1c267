// The renderer as a library call: main() and the tests both run tarnwick-render through
// runRenderer, with their own streams. Main thread; the JUCE message manager must exist
// (main creates it, the tests' main too).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick
{
/** Where a run talks: summary on `out`, errors, warnings and the progress bar on `err`. */
struct RendererConsole
{
    std::ostream& out;
    std::ostream& err;
    bool showProgress = false;    // err is a terminal
    std::function<int()> columns; // the terminal's width; 80 when not given
};

/** Runs one command line (without the program name); returns the exit code (RenderExit). */
int runRenderer (const std::vector<std::string>& args, const RendererConsole& console);
} // namespace tarnwick
