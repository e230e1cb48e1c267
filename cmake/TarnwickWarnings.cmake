# Warning flags for the product's own code, defined once.
add_library(tarnwick_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tarnwick_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2
        -Wimplicit-fallthrough)
elseif(MSVC)
    target_compile_options(tarnwick_warnings INTERFACE /W4)
endif()

# Shipped code is built for the generic target of the platform and without fast-math:
# exact comparisons with 0 and 1 and the non-finite guards are behaviour.
add_library(tarnwick_config INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tarnwick_config INTERFACE
        -fno-fast-math -ffp-contract=off)
endif()
