// NaN from the host as a parameter value. The framework limits a normalised value outside 0..1
// to the range, but passes NaN on as the raw value of the float and switch parameters (the
// choices read it as their first entry). Each such NaN must act as one definite setting, the
// same bit for bit in every mode: Speed and Tension as normal speed, Mix as 100 %, Bypass as
// off, Output as silence (below -100 dB) and the free loop length as the one in place.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

using namespace tarnwick;

namespace
{
struct NanCase
{
    const char* id;           // the parameter that receives NaN
    const char* equivalentId; // and the setting it must act as (none: silence)
    float equivalentRaw;
};

std::ostream& operator<< (std::ostream& os, const NanCase& c) { return os << c.id; }

/** Two seconds in `mode`, Speed 55 % (unless a case sets it), Free loops of 300 ms, every
    parameter moved away from its default; then `id` gets the normalised value `normalised`
    or `equivalentId` the raw value `raw`, from the second block on. */
std::vector<float> render (int mode, const char* id, float normalised, const char* equivalentId, float raw)
{
    testhost::Harness host;
    host.set ("mode", static_cast<float> (mode));
    host.set ("speed", 55.0f);
    host.set ("mix", 70.0f);
    host.set ("output", -6.0f);
    host.set ("tension", 0.5f);
    host.set ("loopTiming", 1.0f);
    host.set ("loopMs", 300.0f);
    host.block (512);

    if (id != nullptr)
        host.processor->parameters.getParameter (id)->setValueNotifyingHost (normalised);
    else
        host.set (equivalentId, raw);

    host.blocks (186);
    auto out = host.outLeft;
    out.insert (out.end(), host.outRight.begin(), host.outRight.end());
    return out;
}

class NanParameter : public testing::TestWithParam<NanCase>
{
};
} // namespace

TEST_P (NanParameter, ActsAsOneDefiniteSetting)
{
    const auto c = GetParam();

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        const auto withNan = render (mode, c.id, std::numeric_limits<float>::quiet_NaN(), nullptr, 0.0f);

        if (c.equivalentId == nullptr)
        {
            // No parameter value reaches below -100 dB: the gain glides to 0 over 5 ms, then silence.
            const size_t half = withNan.size() / 2, silentFrom = 512 + 240;
            for (size_t i = 0; i < half; ++i)
            {
                ASSERT_TRUE (std::isfinite (withNan[i]) && std::isfinite (withNan[half + i])) << i;
                if (i >= silentFrom)
                {
                    ASSERT_TRUE (withNan[i] == 0.0f && withNan[half + i] == 0.0f) << i;
                }
            }
            continue;
        }

        const auto equivalent = render (mode, nullptr, 0.0f, c.equivalentId, c.equivalentRaw);
        ASSERT_EQ (withNan.size(), equivalent.size());
        EXPECT_EQ (std::memcmp (withNan.data(), equivalent.data(), withNan.size() * sizeof (float)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (FromTheHost, NanParameter,
                          testing::Values (NanCase { "speed", "speed", 100.0f }, NanCase { "tension", "speed", 100.0f },
                                           NanCase { "mix", "mix", 100.0f }, NanCase { "bypass", "bypass", 0.0f },
                                           NanCase { "output", nullptr, 0.0f },
                                           NanCase { "loopMs", "loopMs", 300.0f }));
