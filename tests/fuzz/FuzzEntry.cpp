// libFuzzer's entry points for one fuzz target (see FuzzTarget.h).
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

using namespace tarnwick;

void fuzz::fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::runOneInput (data, size);
    return 0;
}
