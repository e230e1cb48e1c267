# The optimisation a configure starts with: shipped builds are -O2 for the generic target of
# the platform (no -march=native), where CMake's own default for Release is -O3. Read by CMake
# while it sets up each language (CMAKE_USER_MAKE_RULES_OVERRIDE, named before project()),
# after the compiler's defaults and before they seed the cache: only a fresh cache takes them,
# so -DCMAKE_CXX_FLAGS_RELEASE=... given on the command line or in a preset holds.
foreach(tarnwick_lang IN ITEMS C CXX)
    if(CMAKE_${tarnwick_lang}_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_${tarnwick_lang}_SIMULATE_ID STREQUAL "MSVC")
        set(CMAKE_${tarnwick_lang}_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
    endif()
endforeach()
