// The test host's report lines and its small helpers for the SDK's strings and parameters
// (see HostChecks.h).
#include "HostChecks.h"

#include <cstdio>

namespace testhost
{
using namespace Steinberg;

bool CheckLog::check (bool passed, const std::string& what, const std::string& detail)
{
    if (! passed)
        ++failed;

    std::printf ("%s: %s%s%s\n", passed ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : " -- ", detail.c_str());
    std::fflush (stdout);
    return passed;
}

std::string fromUtf16 (const char16* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 128 ? static_cast<char> (*text) : '?';
    return result;
}

long long findParameter (Vst::IEditController& controller, const char* title)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == kResultOk && fromUtf16 (info.title) == title)
            return static_cast<long long> (info.id);
    }

    return -1;
}
} // namespace testhost
