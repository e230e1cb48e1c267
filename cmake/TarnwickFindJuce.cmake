# The framework, JUCE 7.0.5: Debian's package (juce-modules-source) unless JUCE_DIR names
# another copy of that version. JUCE_DIR may be
#  - a JUCE checkout (the folder with JUCE's own CMakeLists.txt and modules/), which is then
#    built as part of this project, or
#  - the CMake folder of an installed JUCE (<prefix>/lib/cmake/JUCE-7.0.5), found as a package.
# Either way the version must be exactly 7.0.5. A cross build finds the build host's package.
set(tarnwick_juce_version 7.0.5)

if(DEFINED JUCE_DIR AND EXISTS "${JUCE_DIR}/CMakeLists.txt" AND EXISTS "${JUCE_DIR}/modules/juce_core/juce_core.h")
    get_filename_component(tarnwick_juce_checkout "${JUCE_DIR}" ABSOLUTE)
    # The modules' own declaration says which version the checkout is.
    file(STRINGS "${tarnwick_juce_checkout}/modules/juce_core/juce_core.h" tarnwick_juce_version_line
        REGEX "^[ \t]*version:[ \t]*[0-9]+\\.[0-9]+\\.[0-9]+" LIMIT_COUNT 1)
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" tarnwick_juce_found_version "${tarnwick_juce_version_line}")
    if(NOT tarnwick_juce_found_version VERSION_EQUAL tarnwick_juce_version)
        message(FATAL_ERROR "JUCE_DIR (${tarnwick_juce_checkout}) is JUCE '${tarnwick_juce_found_version}'; "
            "this project builds with JUCE ${tarnwick_juce_version} exactly (check out its tag ${tarnwick_juce_version})")
    endif()
    message(STATUS "JUCE ${tarnwick_juce_found_version} from the checkout ${tarnwick_juce_checkout}")
    add_subdirectory("${tarnwick_juce_checkout}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    # What JUCE's own CMakeLists.txt sets; said again so that no path left in the cache by an
    # earlier configure with another copy stays.
    set(JUCE_MODULES_DIR "${tarnwick_juce_checkout}/modules" CACHE INTERNAL "The path to JUCE modules")
elseif(CMAKE_CROSSCOMPILING)
    # The framework is sources and a tool (juceaide) of the build host: a cross build, whose
    # toolchain keeps packages inside the target's root, takes the build host's package from
    # where Debian (for the build host's architecture) or a plain install puts it.
    find_package(JUCE ${tarnwick_juce_version} EXACT CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH
        HINTS "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-${tarnwick_juce_version}"
              "/usr/lib/cmake/JUCE-${tarnwick_juce_version}"
              "/usr/local/lib/cmake/JUCE-${tarnwick_juce_version}")
else()
    find_package(JUCE ${tarnwick_juce_version} EXACT CONFIG REQUIRED)
endif()
