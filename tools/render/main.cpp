// tarnwick-render: renders audio files through Orvane Tarnwick without a DAW. See --help.
#include "Interruption.h"
#include "RendererMain.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The parameter tree needs a message manager; nothing here opens a window or a display.
    juce::ScopedJuceInitialiser_GUI framework;
    tarnwick::Interruption::install();

    // The terminal's width, asked again at each redraw of the progress bar: it may change.
    const auto columns = [] {
        winsize size {};
        return ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? static_cast<int> (size.ws_col) : 80;
    };

    const std::vector<std::string> args (argv + 1, argv + argc);
    return tarnwick::runRenderer (args, { std::cout, std::cerr, ::isatty (STDERR_FILENO) == 1, columns });
}
