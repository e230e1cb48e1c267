#include "processor/TapeEngine.h"

#include "engines/DspHelpers.h"

void TapeEngine::prepare (double sampleRate)
{
    modern.prepare (sampleRate);
    const int frameSize = modern.getFftSize();
    classic.prepare (sampleRate, 30.0, frameSize);
    loop.prepare (sampleRate, frameSize);

    const int fadeLength = dsp::samplesFor (0.02, sampleRate);

    for (auto* weight : { &classicWeight, &modernWeight, &loopWeight })
    {
        weight->length = fadeLength;
        weight->setAtRest (0.0f);
    }

    classicWeight.setAtRest (1.0f);
}

void TapeEngine::reset() noexcept
{
    classic.reset();
    modern.reset();
    loop.reset();
}

void TapeEngine::setSpeed (float shapedSpeed) noexcept
{
    classic.setSpeed (shapedSpeed);
    modern.setSpeed (shapedSpeed);
    loop.setSpeed (shapedSpeed);
}

void TapeEngine::setMode (int index) noexcept
{
    classicWeight.setTarget (index == 0 ? 1.0f : 0.0f);
    modernWeight.setTarget (index == 1 ? 1.0f : 0.0f);
    loopWeight.setTarget (index == 2 ? 1.0f : 0.0f);
}
