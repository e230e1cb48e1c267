// The interface every fuzz target implements, shared by the libFuzzer entry (FuzzEntry.cpp)
// and the corpus replay program (CorpusReplay.cpp), so that the fuzzers and the regular test
// suite run the very same checks. One target per executable; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz
{
/** Sets up what every input needs (the framework, a processor), once per process. */
void initialise();

/** Runs one input through the target and checks its invariants; aborts on a violation. */
void runOneInput (const std::uint8_t* data, std::size_t size);

/** Prints what broke and aborts the process, so that libFuzzer and the replay both stop at
    the first fault (libFuzzer keeps the input). */
[[noreturn]] void fail (const char* what);

/** The targets' invariants: fails when the condition does not hold. */
inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}
} // namespace fuzz
