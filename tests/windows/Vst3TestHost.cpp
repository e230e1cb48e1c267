// A small VST3 host for Windows: loads "Orvane Tarnwick.vst3" as a host does (LoadLibrary,
// InitDll, GetPluginFactory, ExitDll), reads the factory and class information, creates and
// connects the component and the controller, lists the parameters and then runs the audio,
// state and editor checks. Written against the SDK's interface headers only; nothing of the
// plug-in's own code is linked in. Runs on Windows, or under Wine.
// Usage: tarnwick-vst3-test-host <path of the module's DLL>
#include "ClassIdText.h"
#include "HostChecks.h"
#include "HostObjects.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using namespace Steinberg;
using testhost::CheckLog;

using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*) ();

std::string idBytes (const TUID id)
{
    return testsupport::classIdText (id);
}

// What one class of the factory must report. The category is the key checkClass searches by; the
// id is compared as text, so its spacing and upper case must match what classIdText writes.
struct ExpectedClass
{
    const char* category;
    const char* id; // the sixteen bytes in the COM-compatible order of Windows
};

// The first word little-endian, the second as its upper then its lower 16-bit half (each
// little-endian), then the manufacturer and plug-in codes as characters.
const ExpectedClass expectedClasses[] = {
    { "Audio Module Class", "01 EF CD AB 82 91 EB FA 56 6C 6D 72 54 6B 57 6B" },
    { "Component Controller Class", "01 EF CD AB 34 12 CD AB 56 6C 6D 72 54 6B 57 6B" },
};

// In the order of the controller's indices, since checkParameters compares title i with parameter
// i. Adding a title also means changing the count of 9 written there.
const char* parameterTitles[] = { "Pitch / Speed", "Mix", "Output (dB)", "Tension", "Bypass",
                                  "Mode", "Loop Timing", "Loop Length", "Loop Length (ms)" };

/** Checks the information of the one class of the expected category and hands back its id. */
void checkClass (CheckLog& log, IPluginFactory& factory, const ExpectedClass& expected, TUID idOut)
{
    // Stays null when the factory refuses the interface; the check then fails and idOut is left
    // untouched.
    IPluginFactory3* factory3 = nullptr;
    factory.queryInterface (INLINE_UID_OF (IPluginFactory3), reinterpret_cast<void**> (&factory3));
    if (! log.check (factory3 != nullptr, "the factory offers the Unicode class information"))
        return;

    int matches = 0;
    for (int32 i = 0; i < factory3->countClasses(); ++i)
    {
        // Cleared for each class, so that a field the factory leaves unwritten reads as empty and
        // not as the previous class's text.
        PClassInfo2 info {};
        PClassInfoW wide {};
        factory3->getClassInfo2 (i, &info);
        factory3->getClassInfoUnicode (i, &wide);

        if (std::strcmp (info.category, expected.category) != 0)
            continue;

        ++matches;
        const std::string what = std::string (expected.category) + ": ";
        // The id the module reports is handed back even when it differs from the expected one, so
        // a wrong id is counted as a failure while the objects can still be created from it.
        std::memcpy (idOut, info.cid, sizeof (TUID));
        log.check (idBytes (info.cid) == expected.id, what + "class id in COM-compatible order", idBytes (info.cid));
        log.check (idBytes (wide.cid) == expected.id, what + "Unicode class id the same");
        log.check (std::string (info.name) == "Orvane Tarnwick" && testhost::fromUtf16 (wide.name) == "Orvane Tarnwick",
                   what + "name", info.name);
        log.check (std::string (info.vendor) == "Velmorrow" && testhost::fromUtf16 (wide.vendor) == "Velmorrow",
                   what + "vendor", info.vendor);
        log.check (std::string (info.version) == TARNWICK_EXPECTED_VERSION, what + "version", info.version);
        log.check (std::string (info.subCategories) == "Fx", what + "sub-category", info.subCategories);
        // The string of the SDK the module is really built with (the framework's bundled SDK).
        log.check (std::string (info.sdkVersion) == "VST 3.7.2", what + "SDK version", info.sdkVersion);
        log.check (info.cardinality == 0x7fffffff && info.classFlags == 0, what + "many instances, no class flags");
    }

    factory3->release();
    // Catches a missing category as well as a repeated one; with a repeat, idOut holds the id of
    // the last match.
    log.check (matches == 1, std::string ("exactly one class of category ") + expected.category);
}

/** Creates one object of the given class, asking for the given interface. */
template <typename Interface>
Interface* create (IPluginFactory& factory, const TUID classId, const TUID interfaceId)
{
    // The result travels as void*, so interfaceId must be the id of Interface itself: nothing here
    // would notice a mismatch. The caller owns the reference it gets and has to release it.
    void* object = nullptr;
    if (factory.createInstance (classId, interfaceId, &object) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (object);
}

/** Connects the component's and the controller's message points, as hosts do. */
bool connect (testhost::PluginInstance& plugin)
{
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    plugin.component->queryInterface (INLINE_UID_OF (Vst::IConnectionPoint), reinterpret_cast<void**> (&componentPoint));
    plugin.controller->queryInterface (INLINE_UID_OF (Vst::IConnectionPoint), reinterpret_cast<void**> (&controllerPoint));

    // Both directions are needed, each side being told of the other. The chain stops at the first
    // failure, so the controller is not connected when the component has refused.
    const bool connected = componentPoint != nullptr && controllerPoint != nullptr
                           && componentPoint->connect (controllerPoint) == kResultOk
                           && controllerPoint->connect (componentPoint) == kResultOk;

    // Each successful query added a reference, which is given back whether or not the connection
    // was made.
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    return connected;
}

// Undoes connect. The points are queried afresh because connect keeps none, and this must happen
// while both objects are still initialised, before run terminates them.
void disconnect (testhost::PluginInstance& plugin)
{
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    plugin.component->queryInterface (INLINE_UID_OF (Vst::IConnectionPoint), reinterpret_cast<void**> (&componentPoint));
    plugin.controller->queryInterface (INLINE_UID_OF (Vst::IConnectionPoint), reinterpret_cast<void**> (&controllerPoint));

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
}

void checkParameters (CheckLog& log, Vst::IEditController& controller)
{
    const auto count = controller.getParameterCount();
    log.check (count == 9, "nine parameters", std::to_string (count));

    // Two bounds: with 7 parameters only those 7 are compared, and with 12 the loop stops at the
    // ninth, where the title list ends.
    for (int32 i = 0; i < count && i < 9; ++i)
    {
        Vst::ParameterInfo info {};
        controller.getParameterInfo (i, info);
        const auto title = testhost::fromUtf16 (info.title);
        log.check (title == parameterTitles[i], "parameter " + std::to_string (i + 1) + " is \"" + parameterTitles[i] + "\"", title);
    }

    const auto bypass = testhost::findParameter (controller, "Bypass");
    Vst::ParameterInfo info {};
    // Leaves info filled with the parameter whose id was found. When there is no "Bypass", the id
    // is -1, which no unsigned parameter id equals, so the loop runs out and info holds another
    // parameter; the test for bypass >= 0 below rejects that case.
    for (int32 i = 0; i < count; ++i)
        if (controller.getParameterInfo (i, info) == kResultOk && static_cast<long long> (info.id) == bypass)
            break;
    log.check (bypass >= 0 && (info.flags & Vst::ParameterInfo::kIsBypass) != 0, "\"Bypass\" is the host's bypass parameter");
}

int run (const wchar_t* modulePath)
{
    CheckLog log;

    const auto module = LoadLibraryW (modulePath);
    // The detail is printed on success too, when the error code has no meaning.
    if (! log.check (module != nullptr, "the module loads", std::to_string (GetLastError())))
        return log.failures();

    // GetProcAddress gives null for a missing export, and the three are tested together below. The
    // step through void* avoids the compiler's warning about casting between unlike function
    // types.
    const auto initDll = reinterpret_cast<InitDllFunction> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    const auto exitDll = reinterpret_cast<ExitDllFunction> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    if (! log.check (initDll != nullptr && exitDll != nullptr && getFactory != nullptr, "InitDll, ExitDll and GetPluginFactory found"))
        return log.failures();

    // Has to come before the factory is asked for. A failure is counted, but the run goes on.
    log.check (initDll(), "InitDll succeeds");

    auto* factory = getFactory();
    if (! log.check (factory != nullptr, "GetPluginFactory gives a factory"))
        return log.failures();

    PFactoryInfo factoryInfo {};
    factory->getFactoryInfo (&factoryInfo);
    log.check (std::string (factoryInfo.vendor) == "Velmorrow" && factoryInfo.url[0] == 0 && factoryInfo.email[0] == 0,
               "factory vendor Velmorrow, no URL or e-mail", factoryInfo.vendor);
    // Compared for equality, so any additional flag fails the check too.
    log.check (factoryInfo.flags == PFactoryInfo::kUnicode, "factory flags 16 (Unicode)", std::to_string (factoryInfo.flags));
    // Together with the one match per category required below, this rules out any further class.
    log.check (factory->countClasses() == 2, "two classes");

    TUID processorId {};
    TUID controllerId {};
    checkClass (log, *factory, expectedClasses[0], processorId);
    checkClass (log, *factory, expectedClasses[1], controllerId);

    // Lives until run returns, after both objects are released: its reference count would not keep
    // it alive for them.
    testhost::HostApplication host;
    testhost::PluginInstance plugin;
    plugin.component = create<Vst::IComponent> (*factory, processorId, INLINE_UID_OF (Vst::IComponent));
    plugin.controller = create<Vst::IEditController> (*factory, controllerId, INLINE_UID_OF (Vst::IEditController));

    if (log.check (plugin.component != nullptr && plugin.controller != nullptr, "the component and the controller are created"))
    {
        log.check (plugin.component->initialize (&host) == kResultOk, "the component initialises");
        log.check (plugin.controller->initialize (&host) == kResultOk, "the controller initialises");
        // A second interface of the component, with a reference of its own that is released
        // separately below.
        plugin.component->queryInterface (INLINE_UID_OF (Vst::IAudioProcessor), reinterpret_cast<void**> (&plugin.processor));
        log.check (plugin.processor != nullptr, "the component is an audio processor");
        log.check (connect (plugin), "the component and the controller connect");

        checkParameters (log, *plugin.controller);

        if (plugin.processor != nullptr)
            checkAudio (log, plugin);

        // Must follow checkAudio, which automates the speed to 50 %: the saved state is expected
        // to hold that value.
        checkState (log, plugin, *factory, processorId, &host);
        checkEditor (log, plugin);

        // Taken apart in the reverse order of setting up: disconnected first, then terminated,
        // then released.
        disconnect (plugin);
        log.check (plugin.controller->terminate() == kResultOk, "the controller terminates");
        log.check (plugin.component->terminate() == kResultOk, "the component terminates");
    }

    // Outside the block above, because one object may exist when creating the other failed; it
    // then still has to be released.
    if (plugin.processor != nullptr)
        plugin.processor->release();
    if (plugin.controller != nullptr)
        plugin.controller->release();
    if (plugin.component != nullptr)
        plugin.component->release();
    factory->release();

    // Only after the last release, since those calls run the module's code; for the same reason
    // the module is unloaded after ExitDll and not before.
    log.check (exitDll(), "ExitDll succeeds");
    log.check (FreeLibrary (module) != 0, "the module unloads");

    // Printed last, so that failures of ExitDll and of the unloading count as well. The early
    // returns above end without this line.
    std::printf ("%s: %d failure(s)\n", log.failures() == 0 ? "PASS" : "FAIL", log.failures());
    return log.failures();
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::printf ("usage: tarnwick-vst3-test-host <module DLL>\n");
        // No check has run at this point; the usage text, not the exit code, tells this from two
        // failed checks.
        return 2;
    }

    return run (argv[1]);
}
