// tarnwick-render: renders audio files through Orvane Tarnwick without a DAW. See --help.
#include "RendererMain.h"
#include "SafeOutputFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <unistd.h>

int main (int argc, char** argv)
{
    // The parameter tree needs a message manager; nothing here opens a window or a display.
    juce::ScopedJuceInitialiser_GUI framework;
    SafeOutputFile::removeLeftoversOnSignal();

    const std::vector<std::string> args (argv + 1, argv + argc);
    return runRenderer (args, { std::cout, std::cerr, ::isatty (STDERR_FILENO) == 1 });
}
