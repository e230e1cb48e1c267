# Windows-only settings of the deliverables: one resource script of our own for each file
# (version information, application manifest, icons), the image codecs that Debian's
# framework does not bundle, and a build host that is not Windows. Nothing here applies to
# other platforms.
if(NOT WIN32)
    return()
endif()

# The framework's own version resource (standalone program only) lacks a numeric product
# version and, under MinGW, any manifest: both files get ours instead.
get_target_property(tarnwick_standalone_sources Tarnwick_Standalone SOURCES)
list(FILTER tarnwick_standalone_sources EXCLUDE REGEX "/resources\\.rc$")
set_target_properties(Tarnwick_Standalone PROPERTIES SOURCES "${tarnwick_standalone_sources}")

get_target_property(TARNWICK_RC_PRODUCT Tarnwick JUCE_PRODUCT_NAME)
get_target_property(TARNWICK_RC_COMPANY Tarnwick JUCE_COMPANY_NAME)
get_target_property(TARNWICK_RC_VERSION Tarnwick JUCE_VERSION)
get_target_property(TARNWICK_RC_ICON Tarnwick JUCE_ICON_FILE)
if(NOT TARNWICK_RC_ICON)
    message(FATAL_ERROR "The Windows resources need the plug-in's icon (ICON_BIG)")
endif()
string(REPLACE "." ";" tarnwick_version_parts "${TARNWICK_RC_VERSION}")
list(APPEND tarnwick_version_parts 0 0 0)
list(SUBLIST tarnwick_version_parts 0 4 tarnwick_version_parts)
string(REPLACE ";" "," TARNWICK_RC_NUMERIC_VERSION "${tarnwick_version_parts}")

# Run as the invoking user, no UI access, and the common controls version 6 look.
set(TARNWICK_MANIFEST "${CMAKE_SOURCE_DIR}/packaging/windows/Tarnwick.manifest")
foreach(tarnwick_kind IN ITEMS Program Module)
    if(tarnwick_kind STREQUAL "Program")
        set(TARNWICK_RC_FILE_KIND "the standalone program")
        set(TARNWICK_RC_FILE_TYPE VFT_APP)
        set(tarnwick_manifest_id CREATEPROCESS_MANIFEST_RESOURCE_ID)
        set(tarnwick_target Tarnwick_Standalone)
    else()
        set(TARNWICK_RC_FILE_KIND "the VST3 module")
        set(TARNWICK_RC_FILE_TYPE VFT_DLL)
        set(tarnwick_manifest_id ISOLATIONAWARE_MANIFEST_RESOURCE_ID)
        set(tarnwick_target Tarnwick_VST3)
    endif()

    if(MSVC)
        # The linker merges a listed .manifest with its own and embeds the result.
        set(TARNWICK_RC_MANIFEST "// The manifest is embedded by the linker.")
        target_sources(${tarnwick_target} PRIVATE "${TARNWICK_MANIFEST}")
        target_link_options(${tarnwick_target} PRIVATE "/MANIFESTUAC:level='asInvoker' uiAccess='false'")
    else()
        # MinGW's linker writes no manifest: it is a resource (id 1 for programs, 2 for DLLs,
        # as the loader expects).
        set(TARNWICK_RC_MANIFEST "${tarnwick_manifest_id} RT_MANIFEST \"${TARNWICK_MANIFEST}\"")
    endif()

    set(tarnwick_rc "${CMAKE_BINARY_DIR}/packaging/Tarnwick${tarnwick_kind}.rc")
    configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/Tarnwick.rc.in" "${tarnwick_rc}" @ONLY)
    target_sources(${tarnwick_target} PRIVATE "${tarnwick_rc}")
    set_source_files_properties("${tarnwick_rc}" PROPERTIES OBJECT_DEPENDS "${TARNWICK_MANIFEST};${TARNWICK_RC_ICON}")
endforeach()

# Image codecs: Debian's framework reads the system's libpng and libjpeg, which a Windows
# build links statically (scripts/build-windows-deps.sh builds them into
# TARNWICK_WINDOWS_DEPS_PREFIX); zlib is MinGW's own static library.
find_path(TARNWICK_PNG_INCLUDE_DIR png.h REQUIRED)
find_path(TARNWICK_JPEG_INCLUDE_DIR jpegint.h REQUIRED)
find_library(TARNWICK_PNG_LIBRARY NAMES libpng16.a REQUIRED)
find_library(TARNWICK_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(TARNWICK_ZLIB_LIBRARY NAMES libz.a REQUIRED)
target_include_directories(Tarnwick SYSTEM PRIVATE "${TARNWICK_PNG_INCLUDE_DIR}" "${TARNWICK_JPEG_INCLUDE_DIR}")
target_link_libraries(Tarnwick PUBLIC "${TARNWICK_PNG_LIBRARY}" "${TARNWICK_JPEG_LIBRARY}" "${TARNWICK_ZLIB_LIBRARY}")

# Cross-built on another system, the VST3 bundle's post-build step cannot mark its folder
# with Windows' attrib command (it only affects how Explorer shows the folder's icon): the
# command name resolves to this no-op instead.
if(NOT CMAKE_HOST_WIN32)
    find_program(TARNWICK_TRUE_PROGRAM true REQUIRED)
    add_executable(attrib IMPORTED)
    set_target_properties(attrib PROPERTIES IMPORTED_LOCATION "${TARNWICK_TRUE_PROGRAM}")
endif()
