// The renderer as a library call: main() and the tests both run tarnwick-render through
// runRenderer, with their own streams. Main thread; the JUCE message manager must exist
// (main creates it, the tests' main too).
#pragma once

#include <ostream>
#include <string>
#include <vector>

/** Where a run talks: summary on `out`, errors, warnings and the progress bar on `err`. */
struct RendererConsole
{
    std::ostream& out;
    std::ostream& err;
    bool showProgress = false; // err is a terminal
};

/** Runs one command line (without the program name); returns the exit code (RenderExit). */
int runRenderer (const std::vector<std::string>& args, const RendererConsole& console);
