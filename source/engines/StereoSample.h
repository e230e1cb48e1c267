// A stereo sample: left then right, single precision. Engines take one pair and return one.
#pragma once

namespace tarnwick
{
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};
} // namespace tarnwick
