// Fuzz target: saved-state blocks as a host hands them to setStateInformation. Each input is
// loaded into one prepared processor that starts from the same settings every time; then:
// a refused block changed nothing; an accepted one left every parameter finite and within its
// range, the editor size within its limits, one processed block finite, and it saves the values
// its parameters hold, in a state that loads into another processor with the very same values
// and that is refused when cut short.
#include "FuzzTarget.h"

#include "processor/TarnwickProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace tarnwick;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Snapshot
{
    std::array<float, 9> values {};
    int editorWidth = 0;
    int editorHeight = 0;

    /** Bitwise, so that a NaN never passes for a value. */
    bool operator== (const Snapshot& other) const noexcept
    {
        return std::memcmp (values.data(), other.values.data(), sizeof (values)) == 0
               && editorWidth == other.editorWidth && editorHeight == other.editorHeight;
    }
};

Snapshot snapshotOf (TarnwickProcessor& processor)
{
    Snapshot snapshot;
    const auto& list = processor.getParameters();
    fuzz::require (list.size() == static_cast<int> (snapshot.values.size()), "nine parameters");

    for (int i = 0; i < list.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        fuzz::require (parameter != nullptr, "every parameter is ranged");
        snapshot.values[static_cast<std::size_t> (i)] = processor.parameters.getRawParameterValue (parameter->paramID)->load();
    }

    snapshot.editorWidth = processor.editorWidth;
    snapshot.editorHeight = processor.editorHeight;
    return snapshot;
}

/** Both snapshots on stderr, before a broken comparison aborts the run. */
void requireSame (const Snapshot& a, const Snapshot& b, const char* what)
{
    if (a == b)
        return;

    for (const auto* snapshot : { &a, &b })
    {
        for (const auto value : snapshot->values)
            std::fprintf (stderr, "%.9g ", static_cast<double> (value));

        std::fprintf (stderr, "editor %dx%d\n", snapshot->editorWidth, snapshot->editorHeight);
    }

    fuzz::fail (what);
}

void requireSoundParameters (TarnwickProcessor& processor)
{
    for (auto* listed : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (listed);
        fuzz::require (parameter != nullptr, "every parameter is ranged");
        const auto normalised = parameter->getValue();
        const auto raw = processor.parameters.getRawParameterValue (parameter->paramID)->load();
        const auto& range = parameter->getNormalisableRange();

        fuzz::require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                       "normalised value finite and within 0..1");
        fuzz::require (std::isfinite (raw) && raw >= range.start && raw <= range.end,
                       "raw value finite and within the parameter's range");

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            fuzz::require (raw == std::floor (raw) && raw >= 0.0f && raw < static_cast<float> (choice->choices.size())
                               && choice->getIndex() == static_cast<int> (raw),
                           "choice value is a valid index");

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            fuzz::require (raw == 0.0f || raw == 1.0f, "switch value is 0 or 1");
    }

    fuzz::require (processor.editorWidth >= 660 && processor.editorWidth <= 1200, "editor width within 660..1200");
    fuzz::require (processor.editorHeight >= 760 && processor.editorHeight <= 1100, "editor height within 760..1100");
}

/** The number a parameter holds itself: a float parameter's value, a choice's index, a switch's
    state. */
double heldValue (juce::RangedAudioParameter& parameter)
{
    if (auto* floating = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
        return static_cast<double> (floating->get());

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->getIndex();

    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (&parameter))
        return toggle->get() ? 1.0 : 0.0;

    return static_cast<double> (parameter.convertFrom0to1 (parameter.getValue()));
}

/** Every PARAM child of a saved block carries, as its text, the value its parameter holds. */
void requireSavedAsHeld (TarnwickProcessor& processor, const juce::MemoryBlock& saved)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    fuzz::require (xml != nullptr, "a saved state parses");

    for (auto* listed : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (listed);
        fuzz::require (parameter != nullptr, "every parameter is ranged");
        const auto expected = juce::var (heldValue (*parameter)).toString();
        int children = 0;

        for (const auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") != parameter->paramID)
                continue;

            ++children;
            fuzz::require (child->getStringAttribute ("value") == expected, "a saved value is the value its parameter holds");
        }

        fuzz::require (children > 0, "every parameter is saved");
    }
}

/** The block with its text cut to `keep` bytes (its length field says so). */
juce::MemoryBlock cutText (const juce::MemoryBlock& block, std::size_t keep)
{
    juce::MemoryBlock cut (block.getData(), 8 + keep);
    auto* bytes = static_cast<unsigned char*> (cut.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char> (keep >> (8 * i));

    return cut;
}

/** A block with no samples: the processor takes its reset request and nothing else. */
void takeResetRequest (TarnwickProcessor& processor)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
}

struct StateFuzzer
{
    StateFuzzer()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        setStartingValues();
        start = snapshotOf (processor);
    }

    // Every input starts from these settings, away from the defaults, so that a state that
    // leaves a parameter out shows whether it kept its value.
    void setStartingValues()
    {
        const float values[] = { 37.5f, 42.0f, -6.5f, 0.25f, 1.0f, 2.0f, 1.0f, 5.0f, 4000.0f };
        const auto& list = processor.getParameters();

        for (int i = 0; i < list.size(); ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
            fuzz::require (parameter != nullptr, "every parameter is ranged");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }

        processor.editorWidth = 1000;
        processor.editorHeight = 800;
    }

    void restoreStart()
    {
        setStartingValues();
        requireSame (snapshotOf (processor), start, "the starting settings are restored");
    }

    void processOneBlock()
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (static_cast<float> (i + channel * 7) * 0.0575f));

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                fuzz::require (std::isfinite (buffer.getSample (channel, i)), "processed output is finite");

        fuzz::require (! processor.isResetPending(), "the block took the reset request");
    }

    void run (const std::uint8_t* data, std::size_t size)
    {
        restoreStart();
        fuzz::require (! processor.isResetPending(), "no reset pending before the load");

        processor.setStateInformation (data, static_cast<int> (size));

        if (! processor.isResetPending())
        {
            requireSame (snapshotOf (processor), start, "a refused state changes nothing");
            return;
        }

        requireSoundParameters (processor);
        const auto loaded = snapshotOf (processor);
        processOneBlock();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        requireSame (snapshotOf (processor), loaded, "processing and saving change no setting");
        requireSavedAsHeld (processor, saved);

        reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        fuzz::require (reloaded.isResetPending(), "a saved state is accepted again");
        takeResetRequest (reloaded);
        requireSame (snapshotOf (reloaded), loaded, "a saved state reloads to the same values and editor size");

        juce::MemoryBlock savedAgain;
        reloaded.getStateInformation (savedAgain);
        fuzz::require (savedAgain == saved, "a reloaded state saves the same bytes again");

        // The same state cut off anywhere before its end is refused and changes nothing.
        const auto textLength = saved.getSize() - 9;
        reloaded.setStateInformation (cutText (saved, size % textLength).getData(),
                                      static_cast<int> (8 + size % textLength));
        fuzz::require (! reloaded.isResetPending(), "a saved state cut short is refused");
        requireSame (snapshotOf (reloaded), loaded, "a refused state changes nothing");
    }

    TarnwickProcessor processor;
    TarnwickProcessor reloaded;
    Snapshot start;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// Made once and never destroyed: the process ends with the fuzzer, and the framework must
// outlive both processors.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
StateFuzzer* fuzzer = nullptr;
} // namespace

void fuzz::initialise()
{
    framework = new juce::ScopedJuceInitialiser_GUI();
    fuzzer = new StateFuzzer();
}

void fuzz::runOneInput (const std::uint8_t* data, std::size_t size)
{
    // A host passes the size as an int; larger blocks cannot reach the processor.
    if (size > 1u << 20)
        return;

    fuzzer->run (data, size);
}
