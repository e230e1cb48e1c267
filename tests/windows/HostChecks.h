// What the Windows test host checks, step by step, and how it reports: one "ok:" or "FAIL:"
// line per check on the standard output; the program's exit code is the number of failures.
// Everything runs on the host's one thread, which is also the plug-in's message thread.
#pragma once

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <string>

namespace testhost
{
/** Counts and prints the results of the checks. */
class CheckLog
{
public:
    /** Prints the outcome of one check and returns it. */
    bool check (bool passed, const std::string& what, const std::string& detail = {});

    /** The number of failed checks so far. */
    int failures() const { return failed; }

private:
    int failed = 0;
};

/** The plug-in as the host holds it once both halves are created and connected. */
struct PluginInstance
{
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
};

/** The host-side id of the parameter whose title is the given one, or -1 when none. */
long long findParameter (Steinberg::Vst::IEditController& controller, const char* title);

/** Processes audio at 48 kHz: the dry signal at full speed, then the effect with the speed
    automated to 50 %. */
void checkAudio (CheckLog& log, PluginInstance& plugin);

/** Saves the component's state, restores it into a second instance and into the controller. */
void checkState (CheckLog& log, PluginInstance& plugin, Steinberg::IPluginFactory& factory,
                 const Steinberg::TUID processorId, Steinberg::FUnknown* host);

/** Opens the editor in a window of the host's own and lets it run for a while. */
void checkEditor (CheckLog& log, PluginInstance& plugin);

/** Text of a UTF-16 string of the SDK (the names here are ASCII). */
std::string fromUtf16 (const Steinberg::char16* text);
} // namespace testhost
