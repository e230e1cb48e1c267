/*
 * Parses the command line and hands it to one action, whose result becomes the exit code.
 */
#include "RendererMain.h"

#include "DemoJob.h"
#include "RenderJob.h"
#include "RenderOptions.h"

namespace tarnwick
{
int runRenderer (const std::vector<std::string>& args, const RendererConsole& console)
{
    RenderOptions options;
    std::string error;

    // A refused command line ends here, before any output is created.
    if (! parseRenderOptions (args, options, error))
    {
        console.err << "tarnwick-render: " << error << "\n";
        return RenderExit::usage;
    }

    // Help wins over version, and both win over --demo and a render.
    if (options.showHelp)
    {
        console.out << renderUsageText();
        return RenderExit::success;
    }

    if (options.showVersion)
    {
        console.out << renderVersionText();
        return RenderExit::success;
    }

    if (options.demoDirectory)
        return runDemo (options, console);

    return renderFile (options, console);
}
} // namespace tarnwick
