# FFTW 3 in single precision, linked statically, so a copied bundle needs no FFTW at run time.
# Found through pkg-config module `fftw3f`; a cross build points PKG_CONFIG_LIBDIR at its own
# prefix. TARNWICK_FFTW3F_LIBRARY overrides the archive found. The plug-in modules' export
# lists keep all of its symbols local (TarnwickModuleExports.cmake).
# Defines the target tarnwick::fftw3f.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARNWICK_FFTW3F REQUIRED fftw3f)

find_library(TARNWICK_FFTW3F_LIBRARY
    NAMES libfftw3f.a
    HINTS ${TARNWICK_FFTW3F_LIBRARY_DIRS} ${TARNWICK_FFTW3F_LIBDIR}
    NO_CMAKE_SYSTEM_PATH)
if(NOT TARNWICK_FFTW3F_LIBRARY)
    message(FATAL_ERROR "libfftw3f.a not found in '${TARNWICK_FFTW3F_LIBDIR}': install libfftw3-dev, "
                        "or set TARNWICK_FFTW3F_LIBRARY to the static single-precision library")
endif()

add_library(tarnwick_fftw3f STATIC IMPORTED GLOBAL)
set_target_properties(tarnwick_fftw3f PROPERTIES IMPORTED_LOCATION "${TARNWICK_FFTW3F_LIBRARY}")
target_include_directories(tarnwick_fftw3f SYSTEM INTERFACE ${TARNWICK_FFTW3F_INCLUDE_DIRS})
if(NOT WIN32)
    target_link_libraries(tarnwick_fftw3f INTERFACE m)
endif()
add_library(tarnwick::fftw3f ALIAS tarnwick_fftw3f)
