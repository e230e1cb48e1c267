# The plug-in modules export their hosts' entry points only. Everything else (our classes,
# the framework, FFTW and the template code of the C++ library) stays local, so a module can
# never bind to, or stand in for, symbols of the host or of another plug-in loaded into the
# same process.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
    foreach(tarnwick_format IN ITEMS VST3 LV2)
        string(TOLOWER "${tarnwick_format}" tarnwick_map)
        set(tarnwick_map "${CMAKE_SOURCE_DIR}/packaging/linux/${tarnwick_map}-module.map")
        target_link_options(Tarnwick_${tarnwick_format} PRIVATE "LINKER:--version-script=${tarnwick_map}")
        set_property(TARGET Tarnwick_${tarnwick_format} APPEND PROPERTY LINK_DEPENDS "${tarnwick_map}")
    endforeach()
endif()
