// Complex: one spectral bin or one point of a transform, single precision, real part first.
// Plain value type used by the spectral engine's transforms and spectra (audio thread).
#pragma once

namespace tarnwick
{
namespace spectral
{
struct Complex
{
    float re = 0.0f;
    float im = 0.0f;
};
} // namespace spectral
} // namespace tarnwick
