// Loads the built VST3 and LV2 deliverables through the framework's own plug-in hosting, as
// a host would, and drives them: preparation, automated processing, saved state, latency and
// the parameter list. The VST3 module's output is compared with an instance of the plug-in
// created in this process: the wrapper adds no processing of its own; so is the LV2 plug-in's
// after each entry of a host's lists is chosen. Also holds the README's latency figures to
// the plug-in's.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef TARNWICK_VST3_BUNDLE
 #error "TARNWICK_VST3_BUNDLE must name the built .vst3 bundle"
#endif
#ifndef TARNWICK_LV2_FOLDER
 #error "TARNWICK_LV2_FOLDER must name the folder holding the built .lv2 bundle"
#endif
#ifndef TARNWICK_LV2_URI
 #error "TARNWICK_LV2_URI must be the plug-in's LV2 URI"
#endif
#ifndef TARNWICK_README
 #error "TARNWICK_README must name the project's README.md"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// The framework's dispatch of one message from the system queue, the step its own message
// loop is made of (this build has no modal loops, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const hostParameterNames[] = {
    "Pitch / Speed",
    "Mix",
    "Output (dB)",
    "Tension",
    "Bypass",
    "Mode",
    "Loop Timing",
    "Loop Length",
    "Loop Length (ms)",
};

/** A playing transport at 120 beats per minute, moved on by the test after every block. */
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
        info.setBpm (120.0);
        info.setPpqPosition (static_cast<double> (position) / sampleRate * 2.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 position = 0;
};

/** Two test tones, different per channel, at half scale. */
void fillInput (juce::AudioBuffer<float>& buffer, juce::int64 start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = static_cast<double> (start + i) / sampleRate;
        buffer.setSample (0, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
        buffer.setSample (1, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 661.0 * t)));
    }
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TARNWICK_VST3_BUNDLE);

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::LV2PluginFormat& lv2Format()
{
    // One LV2 world for the run, looking only at the build's bundle folder.
    static juce::LV2PluginFormat format;
    static const bool scanned = [] {
        format.searchPathsForPlugins (juce::FileSearchPath (TARNWICK_LV2_FOLDER), false, false);
        return true;
    }();
    juce::ignoreUnused (scanned);
    return format;
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2()
{
    juce::OwnedArray<juce::PluginDescription> types;
    lv2Format().findAllTypesForFile (types, TARNWICK_LV2_URI);

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = lv2Format().createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Runs the message loop until the plug-in has announced a latency, for at most two seconds:
    the VST3 module reports a change of latency to the host asynchronously, as the format
    expects, and a host sees it once its message loop has run. */
int latencyOnceAnnounced (juce::AudioProcessor& plugin)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (plugin.getLatencySamples() == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (5);
    }

    return plugin.getLatencySamples();
}

void expectHostOrder (const juce::AudioProcessor& plugin)
{
    const auto& parameters = plugin.getParameters();
    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (parameters[i]->getName (100), juce::String (hostParameterNames[i])) << "index " << i;
}

double square (float x)
{
    return static_cast<double> (x) * static_cast<double> (x);
}

bool isFiniteAndBounded (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)) || std::abs (buffer.getSample (channel, i)) > 8.0f)
                return false;

    return true;
}

// ---- VST3 --------------------------------------------------------------------------------------

TEST (HostedVst3, ScanDescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TARNWICK_VST3_BUNDLE);
    ASSERT_EQ (types.size(), 1);

    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Orvane Tarnwick");
    EXPECT_EQ (description.manufacturerName, "Velmorrow");
    EXPECT_EQ (description.version, JucePlugin_VersionString);
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedVst3, ReportsLatencyTailLayoutAndParametersInHostOrder)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (sampleRate, blockSize);

    EXPECT_EQ (latencyOnceAnnounced (*plugin), 1024);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    expectHostOrder (*plugin);

    // The host's bypass is the fifth parameter, the plug-in's own Bypass.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), plugin->getParameters()[4]);

    plugin->releaseResources();
}

TEST (HostedVst3, AutomatedProcessingMatchesThePluginItself)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());

    TestPlayHead playHead;
    plugin->setPlayHead (&playHead);
    reference->setPlayHead (&playHead);
    plugin->prepareToPlay (sampleRate, blockSize);
    reference->setRateAndBufferSizeDetails (sampleRate, blockSize);
    reference->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> hosted (2, blockSize), direct (2, blockSize);
    juce::MidiBuffer midi;
    double outputEnergy = 0.0;
    int blocksCompared = 0;

    // Speed 100 for 20 blocks, 50 for 40 blocks, then back to 100: about a second.
    for (int block = 0; block < 100; ++block)
    {
        if (block == 20 || block == 60)
        {
            const auto normalised = block == 20 ? 0.5f : 1.0f;
            // A host's change reaches the plug-in's parameter as a set value and a change
            // notification; the reference gets the same.
            plugin->getParameters()[0]->setValue (normalised);
            reference->getParameters()[0]->setValueNotifyingHost (normalised);
        }

        fillInput (hosted, playHead.position);
        fillInput (direct, playHead.position);
        plugin->processBlock (hosted, midi);
        reference->processBlock (direct, midi);
        playHead.position += blockSize;

        ASSERT_TRUE (isFiniteAndBounded (hosted)) << "block " << block;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_EQ (hosted.getSample (channel, i), direct.getSample (channel, i))
                    << "block " << block << " channel " << channel << " sample " << i;
                outputEnergy += square (hosted.getSample (channel, i));
            }

        ++blocksCompared;
    }

    EXPECT_EQ (blocksCompared, 100);
    EXPECT_GT (outputEnergy, 1.0);
    EXPECT_FLOAT_EQ (plugin->getParameters()[0]->getValue(), 1.0f);

    plugin->releaseResources();
    reference->releaseResources();
}

TEST (HostedVst3, SavedStateIsThePluginsOwnBlockAndRestores)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);

    // Speed 50, Tension 0.25 (normalised 0.625), Mode "Loop", Loop Length (ms) 1000.
    const float values[] = { 0.5f, 1.0f, 0.5f, 0.625f, 0.0f, 1.0f, 0.0f, 0.4f, 0.0f };
    const int changed[] = { 0, 3, 5 };
    for (auto index : changed)
        plugin->getParameters()[index]->setValue (values[index]);
    const auto loopMsNormalised = std::pow ((1000.0f - 20.0f) / 7980.0f, 0.4f);
    plugin->getParameters()[8]->setValue (loopMsNormalised);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillInput (buffer, 0);
    plugin->processBlock (buffer, midi);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);

    // The component's part of the host's state starts with the plug-in's own state block.
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* componentElement = xml->getChildByName ("IComponent");
    ASSERT_NE (componentElement, nullptr);
    juce::MemoryBlock componentState;
    ASSERT_TRUE (componentState.fromBase64Encoding (componentElement->getAllSubText()));

    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());
    for (auto index : changed)
        reference->getParameters()[index]->setValueNotifyingHost (values[index]);
    reference->getParameters()[8]->setValueNotifyingHost (loopMsNormalised);
    juce::MemoryBlock referenceState;
    reference->getStateInformation (referenceState);

    ASSERT_GE (componentState.getSize(), referenceState.getSize());
    EXPECT_EQ (std::memcmp (componentState.getData(), referenceState.getData(), referenceState.getSize()), 0)
        << "the VST3 component state does not begin with the plug-in's own state block";

    auto restored = loadVst3();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (sampleRate, blockSize);
    restored->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (restored->getParameters()[i]->getText (restored->getParameters()[i]->getValue(), 100),
                   plugin->getParameters()[i]->getText (plugin->getParameters()[i]->getValue(), 100))
            << hostParameterNames[i];

    EXPECT_EQ (restored->getParameters()[0]->getText (restored->getParameters()[0]->getValue(), 100), "50.000");
    EXPECT_EQ (restored->getParameters()[5]->getText (restored->getParameters()[5]->getValue(), 100), "Loop");

    restored->releaseResources();
    plugin->releaseResources();
}

// ---- LV2 ---------------------------------------------------------------------------------------

TEST (HostedLv2, ScanFindsThePluginByItsUri)
{
    juce::OwnedArray<juce::PluginDescription> types;
    lv2Format().findAllTypesForFile (types, TARNWICK_LV2_URI);
    ASSERT_EQ (types.size(), 1);

    const auto& description = *types[0];
    EXPECT_EQ (description.fileOrIdentifier, TARNWICK_LV2_URI);
    EXPECT_EQ (description.name, "Orvane Tarnwick");
    EXPECT_EQ (description.manufacturerName, "Velmorrow");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedLv2, ProcessesAudioAndReportsItsLatency)
{
    auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (sampleRate, blockSize);

    // LV2 describes parameters without an order, and the framework's LV2 hosting lists them
    // by name; it also adds a "Bypass" of its own for the bundle's lv2:enabled port.
    juce::StringArray names, expected (hostParameterNames, 9);
    for (auto* parameter : plugin->getParameters())
        names.add (parameter->getName (100));
    expected.add ("Bypass");
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);

    juce::AudioProcessorParameter* speed = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "Pitch / Speed")
            speed = parameter;
    ASSERT_NE (speed, nullptr);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double outputEnergy = 0.0;

    for (int block = 0; block < 60; ++block)
    {
        if (block == 20 || block == 40)
            speed->setValue (block == 20 ? 0.5f : 1.0f);

        fillInput (buffer, static_cast<juce::int64> (block) * blockSize);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (isFiniteAndBounded (buffer)) << "block " << block;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                outputEnergy += square (buffer.getSample (channel, i));
    }

    // The latency comes back through the bundle's latency port once the plug-in has run.
    EXPECT_EQ (plugin->getLatencySamples(), 1024);
    EXPECT_GT (outputEnergy, 1.0);

    plugin->releaseResources();
}

/** The framework's LV2 parameter for one of the plug-in's own, found by its URI. */
juce::AudioProcessorParameter* lv2Parameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto wanted = "des:" + juce::String (TARNWICK_LV2_URI) + ":" + id;

    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* parameter = plugin.getHostedParameter (i); parameter != nullptr && parameter->getParameterID() == wanted)
            return parameter;

    return nullptr;
}

/** The plug-in's own parameter with this ID, in an instance created in this process. */
juce::AudioParameterChoice* choiceParameter (juce::AudioProcessor& plugin, const juce::String& id)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter); choice != nullptr && choice->getParameterID() == id)
            return choice;

    return nullptr;
}

/** Two rising tones, different per channel, at half scale: no slice of it repeats another. */
void fillRisingInput (juce::AudioBuffer<float>& buffer, juce::int64 start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = static_cast<double> (start + i) / sampleRate;
        const auto cycles = 300.0 * t + 100.0 * t * t;
        buffer.setSample (0, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * cycles)));
        buffer.setSample (1, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.5 * cycles)));
    }
}

/** A tape stop long enough for the longest loop slice (a whole bar at 120 beats per minute):
    2.2 s of rising tones at full speed, then 0.3 s at 50 %, on a playing transport. The settings are applied
    before the first block; returns both channels of the output, one after the other. */
std::vector<float> renderSlowdown (juce::AudioProcessor& plugin,
                                   juce::AudioProcessorParameter& speed,
                                   const std::function<void()>& applySettings)
{
    TestPlayHead playHead;
    plugin.setPlayHead (&playHead);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    speed.setValueNotifyingHost (1.0f);
    applySettings();

    constexpr int blocks = 235, slowdownBlock = 206;
    std::vector<float> output;
    output.reserve (static_cast<size_t> (2 * blocks * blockSize));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        if (block == slowdownBlock)
            speed.setValueNotifyingHost (0.5f);

        fillRisingInput (buffer, playHead.position);
        plugin.processBlock (buffer, midi);
        playHead.position += blockSize;

        for (int channel = 0; channel < 2; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return output;
}

/** Chooses an entry from a choice's list as a host does: by its label, which the bundle's
    scale points pair with the value the host then sends. */
void chooseFromHostList (juce::AudioProcessorParameter& parameter, const juce::String& label)
{
    parameter.setValueNotifyingHost (parameter.getValueForText (label));
}

/** Sets one of the plug-in's own choices by its index, as its editor does. */
void choose (juce::AudioParameterChoice& parameter, int index)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (index)));
}

struct ListChoice
{
    const char* id;
    // Settings under which every entry of the list is heard: the other choices, by label.
    std::vector<std::pair<const char*, const char*>> context;
};

void PrintTo (const ListChoice& choice, std::ostream* out)
{
    *out << choice.id;
}

class HostedLv2Choices : public testing::TestWithParam<ListChoice>
{
};

TEST_P (HostedLv2Choices, EveryEntrySelectsThatChoiceInThePlugin)
{
    const auto& list = GetParam();
    auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());

    auto* hostedSpeed = lv2Parameter (*plugin, "speed");
    auto* hosted = lv2Parameter (*plugin, list.id);
    auto* own = choiceParameter (*reference, list.id);
    ASSERT_NE (hostedSpeed, nullptr);
    ASSERT_NE (hosted, nullptr);
    ASSERT_NE (own, nullptr);

    // The host's list is the plug-in's list of choices, in order.
    EXPECT_EQ (hosted->getAllValueStrings().joinIntoString (", "), own->choices.joinIntoString (", "));

    std::vector<std::vector<float>> heard;

    for (int index = 0; index < own->choices.size(); ++index)
    {
        const auto& label = own->choices[index];
        SCOPED_TRACE (testing::Message() << list.id << " \"" << label << "\"");

        // The plug-in chosen from the host's list, through the bundle's description ...
        const auto hostedOutput = renderSlowdown (*plugin, *hostedSpeed, [&] {
            for (const auto& [id, choice] : list.context)
                chooseFromHostList (*lv2Parameter (*plugin, id), choice);
            chooseFromHostList (*hosted, label);
        });

        // ... acts as the plug-in itself does with that choice: the same output, bit for bit.
        const auto ownOutput = renderSlowdown (*reference, *reference->getParameters()[0], [&] {
            for (const auto& [id, choice] : list.context)
                choose (*choiceParameter (*reference, id), choiceParameter (*reference, id)->choices.indexOf (choice));
            choose (*own, index);
        });

        ASSERT_EQ (hostedOutput.size(), ownOutput.size());
        EXPECT_TRUE (hostedOutput == ownOutput) << "the plug-in did not act as with this choice";
        EXPECT_EQ (hosted->getText (hosted->getValue(), 100), label);
        heard.push_back (ownOutput);
    }

    // Each choice sounds different here, so the comparison above tells them apart.
    for (size_t a = 0; a < heard.size(); ++a)
        for (size_t b = a + 1; b < heard.size(); ++b)
            EXPECT_FALSE (heard[a] == heard[b]) << "choices " << a << " and " << b << " sound the same";
}

INSTANTIATE_TEST_SUITE_P (HostList,
                          HostedLv2Choices,
                          testing::Values (ListChoice { "mode", {} },
                                           ListChoice { "loopTiming", { { "mode", "Loop" }, { "loopDivision", "1/4" } } },
                                           ListChoice { "loopDivision", { { "mode", "Loop" }, { "loopTiming", "Sync" } } }),
                          [] (const testing::TestParamInfo<ListChoice>& choice) { return std::string (choice.param.id); });

// ---- The README's latency figures ---------------------------------------------------------------

int latencyAt (double rate)
{
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    const auto latency = plugin->getLatencySamples();
    plugin->releaseResources();
    return latency;
}

// Every "N samples at A/B kHz" the README states is what the plug-in reports at both rates,
// and it states one for each pair of standard rates (the 44.1 kHz and the 48 kHz families).
TEST (ReadmeFacts, LatencyFiguresAreThePluginsAtEveryStandardRate)
{
    std::ifstream file (TARNWICK_README);
    ASSERT_TRUE (file.good()) << TARNWICK_README;
    std::stringstream text;
    text << file.rdbuf();
    const auto readme = text.str();

    // "1024 samples at 44.1/48 kHz", "2048 at 88.2/96 kHz", "1024 samples of latency at ...".
    const std::regex statement (R"((\d+)\s+(?:samples\s+(?:of\s+latency\s+)?)?at\s+(\d+(?:\.\d+)?)/(\d+(?:\.\d+)?)\s+kHz)");
    std::set<std::string> pairsStated;

    for (std::sregex_iterator it (readme.begin(), readme.end(), statement), end; it != end; ++it)
    {
        const auto& match = *it;
        const auto samples = std::stoi (match[1].str());

        for (const auto* rate : { &match[2], &match[3] })
            EXPECT_EQ (latencyAt (std::stod (rate->str()) * 1000.0), samples) << "README: \"" << match[0].str() << "\"";

        pairsStated.insert (match[2].str() + "/" + match[3].str());
    }

    for (const auto* pair : { "44.1/48", "88.2/96", "176.4/192", "352.8/384" })
        EXPECT_EQ (pairsStated.count (pair), 1u) << "the README states no latency at " << pair << " kHz";
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
