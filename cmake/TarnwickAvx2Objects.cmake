# A second build of a few kernels for AVX2 on x86, chosen at run time where the processor and
# the system have it (source/engines/ProcessorFeatures.h). Each set is an object library of its
# own: its object is what the symbol check of the tests reads, and it is compiled for AVX2
# alone (not FMA, so every product is rounded on its own, as in the baseline set).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
    set(TARNWICK_X86 ON)
else()
    set(TARNWICK_X86 OFF)
endif()

# tarnwick_add_avx2_object(<name> <source>...): the object library <name>, built for AVX2 and
# added to the DSP core.
function(tarnwick_add_avx2_object name)
    add_library(${name} OBJECT ${ARGN})
    target_link_libraries(${name} PRIVATE tarnwick_warnings tarnwick_config)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/source)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(MSVC)
        target_compile_options(${name} PRIVATE /arch:AVX2)
    else()
        target_compile_options(${name} PRIVATE -mavx2)
        if(MINGW)
            # Windows' 64-bit calling convention keeps the stack 16-byte aligned and GCC does
            # not realign it for spilled wide registers: let the assembler make every vector
            # move an unaligned one.
            target_compile_options(${name} PRIVATE -Wa,-muse-unaligned-vector-move)
        endif()
    endif()
    target_sources(tarnwick_dsp PRIVATE $<TARGET_OBJECTS:${name}>)
endfunction()
