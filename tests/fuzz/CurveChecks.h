// Checks shared by the renderer's fuzz targets: what a speed curve that the command line
// accepted must look like. Plain functions, used on the fuzzer's one thread.
#pragma once

#include "AutomationCurve.h"

namespace fuzz
{
/** A resolved curve: at least one breakpoint, times in seconds, finite, from 0 and never
    decreasing, values within [minimum, maximum]; its value at any time (before, at, between
    and after the breakpoints) finite and within the same range, and at a breakpoint's time the
    value of the last breakpoint written for that time. */
void requireSoundCurve (const tarnwick::AutomationCurve& curve, double minimum, double maximum);
} // namespace fuzz
