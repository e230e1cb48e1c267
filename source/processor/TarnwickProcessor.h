// TarnwickProcessor: the audio processor a host (or the standalone program) creates once per
// plug-in instance. It answers the host's questions, owns the parameters, the saved state,
// the engines and the display history, and runs the block driver on the audio thread.
#pragma once

#include "processor/DisplayHistory.h"
#include "processor/OutputStage.h"
#include "processor/ParameterFacts.h"
#include "processor/TapeEngine.h"
#include "processor/TransportWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace tarnwick
{
class TarnwickProcessor final : public juce::AudioProcessor
{
public:
    TarnwickProcessor();
    ~TarnwickProcessor() override;

    // ---- identity and capabilities ----------------------------------------------------------
    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool supportsMPE() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // ---- audio ---------------------------------------------------------------------------------
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // ---- editor ------------------------------------------------------------------------------
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // ---- programs: one unnamed program ----------------------------------------------------------
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // ---- saved state ---------------------------------------------------------------------------
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // ---- what the editor reaches ----------------------------------------------------------------
    juce::AudioProcessorValueTreeState parameters;
    DisplayHistory displayHistory;
    // Written by the editor on the message thread and by setStateInformation, read by
    // getStateInformation: hosts make the state calls from threads of their own too.
    std::atomic<std::int32_t> editorWidth { tarnwick::EditorFacts::defaultWidth };
    std::atomic<std::int32_t> editorHeight { tarnwick::EditorFacts::defaultHeight };

    /** The three mode engines and their crossfade; audio thread only (public for inspection). */
    TapeEngine engine;

    /** True while a state load waits for the next block to restart the engines. */
    bool isResetPending() const noexcept { return resetRequested.load(); }

    /** Weight of the held output pair in the output after an engine restart (audio thread). */
    float getDeclickAmount() const noexcept { return output.getDeclickAmount(); }

private:
    void runBlock (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** The play head's answer for this block: the tempo goes to the Loop engine, the playing
        flag and position to the transport watcher. */
    TransportWatcher::Change readTransport (int numSamples) noexcept;

    /** Mix, Output and Bypass ramps and the declick after a restart. */
    OutputStage output;

    // Raw parameter values, looked up once by ID; read once per block by the audio thread.
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* tensionValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* loopTimingValue = nullptr;
    std::atomic<float>* loopDivisionValue = nullptr;
    std::atomic<float>* loopMsValue = nullptr;

    std::atomic<bool> resetRequested { false };

    // Audio-thread state of the block driver.
    TransportWatcher transport;
    bool enginePrepared = false; // set by the first prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickProcessor)
};
} // namespace tarnwick
