# Windows-only settings of the deliverables: the version resource of the VST3 module (the
# framework generates one for the standalone program only) and an application manifest
# for both files. Nothing here applies to other platforms.
if(NOT WIN32)
    return()
endif()

# Company, description, product name and versions come from the juce_add_plugin identity;
# the resource also carries the icon groups built from ICON_BIG and ICON_SMALL.
_juce_add_resources_rc(Tarnwick Tarnwick_VST3)

# Run as the invoking user, no UI access, and the common controls version 6 look.
set(TARNWICK_MANIFEST "${CMAKE_SOURCE_DIR}/packaging/windows/Tarnwick.manifest")
if(MSVC)
    # The linker merges a listed .manifest with its own and embeds the result.
    foreach(tarnwick_target IN ITEMS Tarnwick_VST3 Tarnwick_Standalone)
        target_sources(${tarnwick_target} PRIVATE "${TARNWICK_MANIFEST}")
        target_link_options(${tarnwick_target} PRIVATE "/MANIFESTUAC:level='asInvoker' uiAccess='false'")
    endforeach()
else()
    # MinGW's linker writes no manifest: embed ours as a resource (id 1 for programs,
    # id 2 for DLLs, as the loader expects).
    foreach(tarnwick_kind IN ITEMS Program Module)
        if(tarnwick_kind STREQUAL "Program")
            set(TARNWICK_MANIFEST_FILE_KIND "the standalone program")
            set(TARNWICK_MANIFEST_RESOURCE_ID CREATEPROCESS_MANIFEST_RESOURCE_ID)
            set(tarnwick_target Tarnwick_Standalone)
        else()
            set(TARNWICK_MANIFEST_FILE_KIND "the VST3 module")
            set(TARNWICK_MANIFEST_RESOURCE_ID ISOLATIONAWARE_MANIFEST_RESOURCE_ID)
            set(tarnwick_target Tarnwick_VST3)
        endif()
        set(tarnwick_rc "${CMAKE_BINARY_DIR}/packaging/Tarnwick${tarnwick_kind}Manifest.rc")
        configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/TarnwickManifest.rc.in" "${tarnwick_rc}" @ONLY)
        target_sources(${tarnwick_target} PRIVATE "${tarnwick_rc}")
        set_source_files_properties("${tarnwick_rc}" PROPERTIES OBJECT_DEPENDS "${TARNWICK_MANIFEST}")
    endforeach()
endif()
