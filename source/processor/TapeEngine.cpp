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

StereoSample TapeEngine::processSample (float inL, float inR) noexcept
{
    const auto c = classic.processSample (inL, inR);
    const auto m = modern.processSample (inL, inR);
    const auto l = loop.processSample (inL, inR);

    const float wC = classicWeight.next();
    const float wM = modernWeight.next();
    const float wL = loopWeight.next();
    const float sum = wC + wM + wL;

    // At full speed with nothing playing every engine returns the delayed input: a mode
    // change there must be inaudible, bit for bit.
    if (c.left == m.left && c.left == l.left && c.right == m.right && c.right == l.right)
        return c;

    if (wC == 1.0f)
        return c;
    if (wM == 1.0f)
        return m;
    if (wL == 1.0f)
        return l;

    if (! (sum > 0.0f))
        return {};

    // Normalised blend: keeps the level while a second change interrupts a first.
    const float gC = wC / sum;
    const float gM = wM / sum;
    const float gL = wL / sum;
    return { c.left * gC + m.left * gM + l.left * gL, c.right * gC + m.right * gM + l.right * gL };
}
