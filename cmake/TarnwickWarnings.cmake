# Warning flags for the product's own code, defined once. TARNWICK_WARNING_FLAGS is also set
# on our own sources inside the shared-code target, whose framework module sources keep the
# framework's flags. The framework's headers come in as system headers, so only warnings in
# our code are reported.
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

# Shipped code is built for the generic target of the platform and without fast-math:
# exact comparisons with 0 and 1 and the non-finite guards are behaviour.
add_library(tarnwick_config INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tarnwick_config INTERFACE
        -fno-fast-math -ffp-contract=off)
endif()
