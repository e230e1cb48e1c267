# The plug-in: one static library of the shared code (the framework's shared-code target
# `Tarnwick`) and its deliverables, VST3, Standalone and LV2 (VST3 and Standalone on Windows).
include(cmake/TarnwickFindJuce.cmake)
if(WIN32)
    # The Windows deliverables: the VST3 module and the standalone program. Their image
    # codecs come in through TarnwickWindows.cmake; FLAC and Ogg Vorbis are left out there.
    set(TARNWICK_FORMATS VST3 Standalone)
    set(TARNWICK_USE_AUDIO_CODECS 0)
    set(TARNWICK_AUDIO_CODEC_LIBRARIES)
else()
    find_package(PkgConfig REQUIRED)
    # Debian's framework does not bundle the FLAC and Ogg Vorbis codecs: use the system's.
    pkg_check_modules(TARNWICK_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
    set(TARNWICK_FORMATS VST3 Standalone LV2)
    set(TARNWICK_USE_AUDIO_CODECS 1)
    set(TARNWICK_AUDIO_CODEC_LIBRARIES PkgConfig::TARNWICK_CODECS)
endif()

# JACK for the standalone program on Linux. The framework loads libjack when the program
# looks for audio devices, so the program links no JACK library and starts on ALSA where JACK
# is missing; building needs JACK's headers only.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    option(TARNWICK_WITH_JACK "Build the standalone program with JACK support (needs JACK's headers)" ON)
else()
    set(TARNWICK_WITH_JACK OFF)
endif()
set(TARNWICK_USE_JACK 0)
if(TARNWICK_WITH_JACK)
    find_path(TARNWICK_JACK_INCLUDE_DIR jack/jack.h)
    if(NOT TARNWICK_JACK_INCLUDE_DIR)
        message(FATAL_ERROR "JACK's headers (jack/jack.h) are missing: install libjack-jackd2-dev "
            "(scripts/install-deps.sh does), or configure with -DTARNWICK_WITH_JACK=OFF for ALSA only")
    endif()
    set(TARNWICK_USE_JACK 1)
endif()

set(TARNWICK_LV2_URI "https://velmorrow.com/plugins/orvane-tarnwick")

juce_add_plugin(Tarnwick
    PRODUCT_NAME "Orvane Tarnwick"
    COMPANY_NAME "Velmorrow"
    PLUGIN_MANUFACTURER_CODE Vlmr
    PLUGIN_CODE TkWk
    VERSION ${PROJECT_VERSION}
    FORMATS ${TARNWICK_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Fx
    LV2URI "${TARNWICK_LV2_URI}"
    # Nothing else to set: the processor names its bypass parameter for the hosts, and the
    # standalone program keeps the framework's settings file, window, input muting and
    # Options menu, with its channels from the processor's own bus rules.
    ICON_BIG "${CMAKE_SOURCE_DIR}/resources/TarnwickIcon.png"
    COPY_PLUGIN_AFTER_BUILD FALSE)

include(cmake/TarnwickWindows.cmake)
include(cmake/TarnwickModuleExports.cmake)

# The framework writes the LV2 bundle's Turtle after each link; the scale points of its choices
# are then rewritten to the plain values the plug-in reads (see the script).
if(TARGET Tarnwick_LV2)
    set(tarnwick_lv2_scale_points "${CMAKE_SOURCE_DIR}/cmake/Lv2PlainScalePoints.cmake")
    add_custom_command(TARGET Tarnwick_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:Tarnwick_LV2>/dsp.ttl" -P "${tarnwick_lv2_scale_points}"
        VERBATIM)
    set_property(TARGET Tarnwick_LV2 APPEND PROPERTY LINK_DEPENDS "${tarnwick_lv2_scale_points}")
endif()

tarnwick_add_sources(Tarnwick
    source/processor/ParameterLayout.h
    source/processor/ParameterLayout.cpp
    source/processor/TarnwickProcessor.h
    source/processor/TarnwickProcessor.cpp
    source/processor/BlockDriver.cpp
    source/processor/TarnwickProcessorState.cpp
    source/processor/StateBlockGuard.h
    source/processor/StateBlockGuard.cpp
    source/processor/StateUpgrade.h
    source/processor/StateUpgrade.cpp)

target_compile_definitions(Tarnwick
    PUBLIC
        # Debian's wrapper replaces the LV2 URI by the product name unless this is defined,
        # and every LV2 host rejects such a bundle.
        "JucePlugin_LV2URI=\"${TARNWICK_LV2_URI}\""
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_FLAC=${TARNWICK_USE_AUDIO_CODECS}
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_OGGVORBIS=${TARNWICK_USE_AUDIO_CODECS}
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_JACK=${TARNWICK_USE_JACK}
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_include_directories(Tarnwick PUBLIC ${CMAKE_SOURCE_DIR}/source)
# The framework's headers are system headers for our sources: their warnings are not ours.
target_include_directories(Tarnwick SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
if(TARNWICK_WITH_JACK)
    target_include_directories(Tarnwick SYSTEM PRIVATE "${TARNWICK_JACK_INCLUDE_DIR}")
endif()

target_link_libraries(Tarnwick
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_gui_extra
    PUBLIC
        tarnwick_dsp
        ${TARNWICK_AUDIO_CODEC_LIBRARIES}
        tarnwick_config)

set_target_properties(Tarnwick PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Targets that build on the shared code use the framework's include directories as system
# directories, without our own source folder (which comes from tarnwick_dsp as a normal one,
# so our headers stay warned about there too).
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" tarnwick_source_dir_regex "${CMAKE_SOURCE_DIR}/source")
set(TARNWICK_FRAMEWORK_INCLUDES
    "$<FILTER:$<TARGET_PROPERTY:Tarnwick,INCLUDE_DIRECTORIES>,EXCLUDE,^${tarnwick_source_dir_regex}$>")

add_subdirectory(source/editor ${CMAKE_BINARY_DIR}/source/editor)
add_subdirectory(tools ${CMAKE_BINARY_DIR}/tools)
