// Whether this build's baseline instruction set has SSE2 (every x86-64 build, and 32-bit x86
// built for it): the time engines' vector code for it, with plain code everywhere else.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define TARNWICK_SSE2 1
 #include <emmintrin.h>
#else
 #define TARNWICK_SSE2 0
#endif
