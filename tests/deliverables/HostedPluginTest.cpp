// Loads the built VST3 and LV2 deliverables through the framework's own plug-in hosting, as
// a host would, and drives them: preparation, automated processing, saved state, latency and
// the parameter list. The VST3 module's output is compared with an instance of the plug-in
// created in this process: the wrapper adds no processing of its own.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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
    EXPECT_EQ (description.version, "0.5.0");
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
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
