# The deliverable tests load the built VST3 and LV2 modules through the framework's own
# plug-in hosting. Enabling the hosting code on the shared-code library lets those tests
# link the modules that are already compiled for the plug-in instead of compiling the
# framework a second time. The wrappers are made for this case (with VST3 hosting on, the
# VST3 client takes the SDK's implementation from the hosting code instead of compiling its
# own copy); neither wrapper otherwise depends on these switches. The hosting code is never
# called by the plug-in, the generated LV2 descriptions do not change, and the modules
# export only their entry points (TarnwickModuleExports.cmake).
# Those tests run on Linux only: the Windows build keeps the wrappers' usual configuration.
if(NOT WIN32)
    target_compile_definitions(Tarnwick
        PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1)
endif()
