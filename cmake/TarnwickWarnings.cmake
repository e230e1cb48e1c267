# Warning flags for the product's own code, defined once: on targets that hold our sources
# only (the DSP core, tools, tests, benchmarks) through tarnwick_warnings, so every file added
# to them is warned about; on our sources in the shared-code target, whose framework module
# sources keep the framework's flags, through tarnwick_add_sources. The framework's headers
# come in as system headers, so only warnings in our code are reported.
option(TARNWICK_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors (CI turns this on)" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(TARNWICK_WARNING_FLAGS
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
        -Woverloaded-virtual -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion
        -Wformat=2 -Wimplicit-fallthrough)
    if(TARNWICK_WARNINGS_AS_ERRORS)
        list(APPEND TARNWICK_WARNING_FLAGS -Werror)
    endif()
elseif(MSVC)
    set(TARNWICK_WARNING_FLAGS /W4)
    if(TARNWICK_WARNINGS_AS_ERRORS)
        list(APPEND TARNWICK_WARNING_FLAGS /WX)
    endif()
endif()

add_library(tarnwick_warnings INTERFACE)
target_compile_options(tarnwick_warnings INTERFACE ${TARNWICK_WARNING_FLAGS})

# tarnwick_add_sources (target sources...): adds our sources to a target that also compiles
# the framework's modules, each with our warnings; the only way our sources join such a
# target. Relative paths are the calling folder's; the target may live in another folder.
function(tarnwick_add_sources target)
    set(sources "")
    foreach(source IN LISTS ARGN)
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND sources "${source}")
    endforeach()
    target_sources(${target} PRIVATE ${sources})
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target}
        APPEND PROPERTY COMPILE_OPTIONS ${TARNWICK_WARNING_FLAGS})
endfunction()

# Shipped code is built for the generic target of the platform and without fast-math:
# exact comparisons with 0 and 1 and the non-finite guards are behaviour.
add_library(tarnwick_config INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tarnwick_config INTERFACE
        -fno-fast-math -ffp-contract=off)
endif()
