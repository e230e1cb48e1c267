// ReferenceTapeEngine: the engine frame written plainly, over any three engines with the
// Classic, Modern and Loop interfaces, so the test suite can run the whole frame on reference
// engines and compare it with the processor's TapeEngine. Test code only.
#pragma once

#include "engines/StereoSample.h"
#include "processor/LinearRamp.h"

#include <algorithm>

namespace reference
{
template <typename Classic, typename Modern, typename Loop>
class ReferenceTapeEngine
{
public:
    /** Modern first (its frame size is the latency), then Classic (30 s) and Loop; the
        weights at rest on full Classic with 20 ms fades. */
    void prepare (double sampleRate)
    {
        modern.prepare (sampleRate);
        const int frameSize = modern.getFftSize();
        classic.prepare (sampleRate, 30.0, frameSize);
        loop.prepare (sampleRate, frameSize);

        const int fade = std::max (1, static_cast<int> (0.02 * sampleRate));
        for (auto* w : { &classicWeight, &modernWeight, &loopWeight })
        {
            w->length = fade;
            w->setAtRest (0.0f);
        }
        classicWeight.setAtRest (1.0f);
    }

    void reset()
    {
        classic.reset();
        modern.reset();
        loop.reset();
    }

    void setSpeed (float shapedSpeed)
    {
        classic.setSpeed (shapedSpeed);
        modern.setSpeed (shapedSpeed);
        loop.setSpeed (shapedSpeed);
    }

    void setMode (int index)
    {
        classicWeight.setTarget (index == 0 ? 1.0f : 0.0f);
        modernWeight.setTarget (index == 1 ? 1.0f : 0.0f);
        loopWeight.setTarget (index == 2 ? 1.0f : 0.0f);
    }

    tarnwick::StereoSample processSample (float inL, float inR)
    {
        const tarnwick::StereoSample c = classic.processSample (inL, inR);
        const tarnwick::StereoSample m = modern.processSample (inL, inR);
        const tarnwick::StereoSample l = loop.processSample (inL, inR);
        const float wC = classicWeight.next();
        const float wM = modernWeight.next();
        const float wL = loopWeight.next();
        const float sum = wC + wM + wL;

        if (c.left == m.left && c.left == l.left && c.right == m.right && c.right == l.right)
            return c;
        if (wC == 1.0f)
            return c;
        if (wM == 1.0f)
            return m;
        if (wL == 1.0f)
            return l;
        if (sum > 0.0f)
            return { c.left * (wC / sum) + m.left * (wM / sum) + l.left * (wL / sum),
                     c.right * (wC / sum) + m.right * (wM / sum) + l.right * (wL / sum) };
        return { 0.0f, 0.0f };
    }

    int getLatency() const { return modern.getFftSize(); }

    Classic classic;
    Modern modern;
    Loop loop;
    tarnwick::LinearRamp classicWeight;
    tarnwick::LinearRamp modernWeight;
    tarnwick::LinearRamp loopWeight;
};
} // namespace reference
