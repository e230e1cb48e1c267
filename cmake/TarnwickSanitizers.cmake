# Instrumented builds for the reliability checks. Applied to every target defined after this
# file, the framework's modules included, so a report can point anywhere in the plug-in.
#   TARNWICK_SANITIZERS  e.g. "address;undefined" or "thread" (clang or gcc)
#   TARNWICK_FUZZ        adds libFuzzer coverage (clang only) and builds the fuzz targets
set(TARNWICK_SANITIZERS "" CACHE STRING "Sanitizers for every target (e.g. address;undefined, thread)")
option(TARNWICK_FUZZ "Build the libFuzzer targets with coverage instrumentation (clang)" OFF)

if(TARNWICK_SANITIZERS)
    list(JOIN TARNWICK_SANITIZERS "," tarnwick_sanitizer_list)
    add_compile_options(-fsanitize=${tarnwick_sanitizer_list} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${tarnwick_sanitizer_list})
    if("undefined" IN_LIST TARNWICK_SANITIZERS)
        # Undefined behaviour fails the run instead of printing and going on.
        add_compile_options(-fno-sanitize-recover=all)
    endif()
endif()

if(TARNWICK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TARNWICK_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The framework's FLAC reader (juce_FlacAudioFormat.cpp) shifts negative samples to the left,
# undefined before C++20 though every compiler gives the expected result. Not our code: in
# that module alone this one check reports and goes on, and tests/sanitizers/ubsan.supp
# suppresses its report for that file only, so every other report still stops the run.
function(tarnwick_recover_framework_shifts)
    if(JUCE_MODULES_DIR)
        set_property(SOURCE "${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
            APPEND PROPERTY COMPILE_OPTIONS -fsanitize-recover=shift-base)
    endif()
endfunction()

# xsimd's reduction of large arguments for its sines and cosines (its port of fdlibm's
# __ieee754_rem_pio2, xsimd_rem_pio2.hpp) shifts negative values to the left too: the same
# undefined behaviour before C++20 with the expected result, in a library's header. The DSP
# core and the spectral kernels' AVX2 object, where xsimd's math is compiled in, let this one
# check recover, and ubsan.supp suppresses its report for that header only; in our own code it
# still stops the run.
function(tarnwick_recover_xsimd_shifts)
    foreach(target tarnwick_dsp tarnwick_spectral_avx2)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE -fsanitize-recover=shift-base)
        endif()
    endforeach()
endfunction()

# The framework's module files are most of an instrumented build's time: they keep line
# tables (file and line in every report) but no full debug information, which builds them
# about a fifth faster. Our own code keeps everything.
function(tarnwick_lighten_framework_debug_info)
    if(JUCE_MODULES_DIR AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        file(GLOB modules "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
        set_property(SOURCE ${modules} APPEND PROPERTY COMPILE_OPTIONS -gline-tables-only)
    endif()
endfunction()

# They run once the framework and the DSP core are defined (at the end of the top-level
# directory).
if("undefined" IN_LIST TARNWICK_SANITIZERS)
    cmake_language(DEFER CALL tarnwick_recover_framework_shifts)
    cmake_language(DEFER CALL tarnwick_recover_xsimd_shifts)
endif()
if(TARNWICK_SANITIZERS)
    cmake_language(DEFER CALL tarnwick_lighten_framework_debug_info)
endif()
