// Loads the built VST3 module the way a host does (dlopen, ModuleEntry, GetPluginFactory) and
// reads the factory and class information it publishes. Uses only the SDK's interface
// headers: nothing of the plug-in's own code is linked in.
#include "ClassIdText.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

#ifndef TARNWICK_VST3_BINARY
 #error "TARNWICK_VST3_BINARY must name the module's shared library"
#endif

namespace
{
using namespace Steinberg;

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*) ();

std::string idBytes (const TUID id)
{
    return testsupport::classIdText (id);
}

std::string fromUtf16 (const char16* text)
{
    // The names here are ASCII; anything else would show up as a mismatch.
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 128 ? static_cast<char> (*text) : '?';
    return result;
}

/** The module as a host holds it: loaded, entered, and left again on destruction. */
class Vst3Module : public testing::Test
{
protected:
    void SetUp() override
    {
        handle = dlopen (TARNWICK_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        ASSERT_TRUE (moduleEntry (handle));
        entered = true;

        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
            EXPECT_TRUE (moduleExit());
        }

        if (handle != nullptr)
            dlclose (handle);
    }

    /** The class information of the one class with the given category. */
    PClassInfo2 classInfo2 (const char* category)
    {
        IPluginFactory2* factory2 = nullptr;
        EXPECT_EQ (factory->queryInterface (INLINE_UID_OF (IPluginFactory2), reinterpret_cast<void**> (&factory2)), kResultOk);

        PClassInfo2 found {};
        int matches = 0;

        if (factory2 == nullptr)
            return found;

        for (int32 i = 0; i < factory2->countClasses(); ++i)
        {
            PClassInfo2 info {};
            EXPECT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

            if (std::strcmp (info.category, category) == 0)
            {
                found = info;
                ++matches;
            }
        }

        factory2->release();
        EXPECT_EQ (matches, 1) << category;
        return found;
    }

    void* handle = nullptr;
    bool entered = false;
    ModuleEntryFunction moduleEntry = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    GetFactoryFunction getFactory = nullptr;
    IPluginFactory* factory = nullptr;
};

TEST_F (Vst3Module, ExportsOnlyTheLinuxEntryPointsOfAModule)
{
    // Windows modules export InitDll/ExitDll instead; a Linux module has none of those.
    EXPECT_EQ (dlsym (handle, "InitDll"), nullptr);
    EXPECT_EQ (dlsym (handle, "ExitDll"), nullptr);
}

TEST_F (Vst3Module, FactoryNamesTheVendorWithUnicodeStrings)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Velmorrow");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Vst3Module, PublishesOneProcessorAndOneController)
{
    ASSERT_EQ (factory->countClasses(), 2);

    std::array<std::string, 2> categories;
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        categories[static_cast<size_t> (i)] = info.category;
        EXPECT_STREQ (info.name, "Orvane Tarnwick");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }

    EXPECT_EQ (categories[0], kVstAudioEffectClass);
    EXPECT_EQ (categories[1], kVstComponentControllerClass);
}

struct ExpectedClass
{
    const char* category;
    const char* id; // the sixteen bytes as this platform lays them out
};

class Vst3ModuleClass : public Vst3Module,
                        public testing::WithParamInterface<ExpectedClass>
{
};

// Without COM compatibility (every platform but Windows) each of the four 32-bit words is
// stored big-endian, so the last eight bytes spell the manufacturer and plug-in codes.
const ExpectedClass expectedClasses[] = {
    { "Audio Module Class", "AB CD EF 01 91 82 FA EB 56 6C 6D 72 54 6B 57 6B" },
    { "Component Controller Class", "AB CD EF 01 12 34 AB CD 56 6C 6D 72 54 6B 57 6B" },
};

TEST_P (Vst3ModuleClass, CarriesTheProductIdentity)
{
    const auto expected = GetParam();
    const auto info = classInfo2 (expected.category);

    EXPECT_EQ (idBytes (info.cid), expected.id);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (info.cid) + 8, 8), "VlmrTkWk");
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_STREQ (info.subCategories, "Fx");
    EXPECT_STREQ (info.name, "Orvane Tarnwick");
    EXPECT_STREQ (info.vendor, "Velmorrow");
    EXPECT_STREQ (info.version, TARNWICK_VERSION_STRING);
    // The string of the SDK the module is really built with (the framework's bundled SDK).
    EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
    EXPECT_EQ (info.cardinality, 0x7fffffff);
    EXPECT_EQ (info.classFlags, 0u);
}

TEST_P (Vst3ModuleClass, UnicodeInformationMatches)
{
    const auto expected = GetParam();

    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (INLINE_UID_OF (IPluginFactory3), reinterpret_cast<void**> (&factory3)), kResultOk);

    int matches = 0;
    for (int32 i = 0; i < factory3->countClasses(); ++i)
    {
        PClassInfoW info {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &info), kResultOk);

        if (std::strcmp (info.category, expected.category) != 0)
            continue;

        ++matches;
        EXPECT_EQ (idBytes (info.cid), expected.id);
        EXPECT_EQ (fromUtf16 (info.name), "Orvane Tarnwick");
        EXPECT_EQ (fromUtf16 (info.vendor), "Velmorrow");
        EXPECT_EQ (fromUtf16 (info.version), TARNWICK_VERSION_STRING);
        EXPECT_EQ (fromUtf16 (info.sdkVersion), "VST 3.7.2");
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_EQ (info.cardinality, 0x7fffffff);
        EXPECT_EQ (info.classFlags, 0u);
    }

    factory3->release();
    EXPECT_EQ (matches, 1);
}

INSTANTIATE_TEST_SUITE_P (Classes, Vst3ModuleClass, testing::ValuesIn (expectedClasses),
                          [] (const auto& testInfo) { return testInfo.index == 0 ? std::string ("Processor") : std::string ("Controller"); });

TEST_F (Vst3Module, CreatesTheProcessorByItsClassId)
{
    const auto info = classInfo2 ("Audio Module Class");

    FUnknown* component = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, INLINE_UID_OF (FUnknown), reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_NE (component, nullptr);

    Vst::IAudioProcessor* processor = nullptr;
    EXPECT_EQ (component->queryInterface (INLINE_UID_OF (Vst::IAudioProcessor), reinterpret_cast<void**> (&processor)), kResultOk);
    if (processor != nullptr)
        processor->release();

    component->release();
}
} // namespace
