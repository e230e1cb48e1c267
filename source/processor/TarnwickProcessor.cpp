#include "processor/TarnwickProcessor.h"

#include "editor/TarnwickEditor.h"
#include "processor/ParameterLayout.h"

#include <limits>

namespace tarnwick
{
TarnwickProcessor::TarnwickProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("TarnwickState"), createParameterLayout())
{
    loopTimingValue = parameters.getRawParameterValue (ParameterIds::loopTiming);
    loopDivisionValue = parameters.getRawParameterValue (ParameterIds::loopDivision);
    loopMsValue = parameters.getRawParameterValue (ParameterIds::loopMs);
    modeValue = parameters.getRawParameterValue (ParameterIds::mode);
    speedValue = parameters.getRawParameterValue (ParameterIds::speed);
    mixValue = parameters.getRawParameterValue (ParameterIds::mix);
    outputValue = parameters.getRawParameterValue (ParameterIds::output);
    bypassValue = parameters.getRawParameterValue (ParameterIds::bypass);
    tensionValue = parameters.getRawParameterValue (ParameterIds::tension);
}

TarnwickProcessor::~TarnwickProcessor() = default;

const juce::String TarnwickProcessor::getName() const { return "Orvane Tarnwick"; }

// The effect can always ring on (a held loop, a stopped tape): the tail is infinite.
double TarnwickProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }

bool TarnwickProcessor::acceptsMidi() const { return false; }
bool TarnwickProcessor::producesMidi() const { return false; }
bool TarnwickProcessor::isMidiEffect() const { return false; }
bool TarnwickProcessor::supportsMPE() const { return false; }

bool TarnwickProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without an input bus reports a disabled set here and is refused with the rest.
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorParameter* TarnwickProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

void TarnwickProcessor::releaseResources() {}

void TarnwickProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, false);
}

// The engines keep running while bypassed, so leaving bypass fades back to a live state.
void TarnwickProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, true);
}

juce::AudioProcessorEditor* TarnwickProcessor::createEditor()
{
    return new TarnwickEditor (*this);
}

bool TarnwickProcessor::hasEditor() const { return true; }

int TarnwickProcessor::getNumPrograms() { return 1; }
int TarnwickProcessor::getCurrentProgram() { return 0; }
void TarnwickProcessor::setCurrentProgram (int) {}
const juce::String TarnwickProcessor::getProgramName (int) { return {}; }
void TarnwickProcessor::changeProgramName (int, const juce::String&) {}
} // namespace tarnwick

// Called by both wrappers to create an instance. The class is 64-byte aligned (its display
// history keeps its counters on their own cache lines), so this is an aligned allocation; if
// construction throws, the memory is released and the exception propagates.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarnwick::TarnwickProcessor();
}
