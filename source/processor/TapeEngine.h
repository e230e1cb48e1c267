// TapeEngine: the processor's one DSP object. Runs the Classic, Modern and Loop engines on
// every stereo sample, whatever the mode, and crossfades between them with three mode
// weights, so a mode change is a 20 ms fade between live engines, never a restart.
// Owned by TarnwickProcessor; used only on the audio thread (prepare in the host's
// preparation call). Holds no locks and no atomics.
#pragma once

#include "engines/StereoSample.h"
#include "engines/spectral/SpectralEngine.h"
#include "engines/time/ClassicEngine.h"
#include "engines/time/LoopEngine.h"
#include "processor/LinearRamp.h"

class TapeEngine
{
public:
    /** Spectral engine first (it fixes the frame size N), then Classic (30 s) and Loop with N;
        the mode weights at rest on full Classic with 20 ms fades. Allocates. */
    void prepare (double sampleRate);

    /** Restarts the three engines (Classic, Modern, Loop); the mode weights are left alone, so
        a transport restart never interrupts a mode crossfade. */
    void reset() noexcept;

    /** The shaped speed, passed unchanged to Classic, Modern and Loop, in that order. */
    void setSpeed (float shapedSpeed) noexcept;

    /** Mode 0 Classic, 1 Modern, 2 Loop: new weight targets (re-sending the same is free). */
    void setMode (int index) noexcept;

    /** One stereo sample through all three engines, blended by the mode weights. */
    StereoSample processSample (float inL, float inR) noexcept;

    /** The plug-in's latency after prepare: the spectral engine's frame size. */
    int getLatency() const noexcept { return modern.getFftSize(); }

    ClassicEngine classic;
    SpectralEngine modern;
    LoopEngine loop;
    LinearRamp classicWeight;
    LinearRamp modernWeight;
    LinearRamp loopWeight;
};
