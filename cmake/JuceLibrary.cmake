# The JUCE modules are compiled once, into one static library that every project
# target links, the two VST3 plug-ins too (each keeps a hidden copy inside its bundle).
# It links the module targets PRIVATE (so their sources are built here only) and
# re-exports their include directories and compile definitions.
add_library(vantelo_juce STATIC)

target_link_libraries(vantelo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        PkgConfig::CODECS
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(vantelo_juce
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # For the plug-ins' VST3 wrapper: no VST2 identity to take over.
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_ALSA=1
        # JACK is turned on in JUCE's device module alone (below).
        JUCE_JACK=0
        # Debian strips JUCE's bundled FLAC and Ogg code; the system libraries are used.
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_include_directories(vantelo_juce
    INTERFACE $<TARGET_PROPERTY:vantelo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vantelo_juce
    INTERFACE $<TARGET_PROPERTY:vantelo_juce,COMPILE_DEFINITIONS>)
# The web browser component is compiled into this copy of JUCE only, for the lyrics
# viewer's web view: JUCE_WEB_BROWSER stays 0 for every target that links the library
# (their command lines, and so their cached objects, do not change) and becomes 1 for
# the two modules that hold the browser and the entry point that serves its helper
# process (juce_events from its mended copy, JucePatches.cmake). The one source that
# makes the browser (vantelo/app/WebView.cpp) turns it on for itself.
set(_vantelo_juce_web_sources
    "${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp"
    "${CMAKE_BINARY_DIR}/juce-mended/juce_events/juce_events.cpp")
set(_vantelo_juce_only "$<STREQUAL:$<TARGET_PROPERTY:NAME>,vantelo_juce>")
set_source_files_properties(${_vantelo_juce_web_sources} PROPERTIES
    COMPILE_OPTIONS "$<${_vantelo_juce_only}:-UJUCE_WEB_BROWSER;-DJUCE_WEB_BROWSER=1>"
    INCLUDE_DIRECTORIES "$<${_vantelo_juce_only}:${WEBKIT_INCLUDE_DIRS}>")
# JUCE's JACK back end, beside ALSA: the device type "JACK" serves JACK and PipeWire
# set-ups. Only the device module reads the flag, so it is turned on for that one source
# (the other targets' command lines, and so their cached objects, stay as they were).
# JUCE opens libjack at run time; the headers come from libjack-dev.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp" PROPERTIES
    COMPILE_OPTIONS "$<${_vantelo_juce_only}:-UJUCE_JACK;-DJUCE_JACK=1;-DJUCE_JACK_CLIENT_NAME=\"Vantelo\">")
# JUCE's own sources are not ours to warn about.
target_compile_options(vantelo_juce PRIVATE -w)
# Registering JUCE's tens of thousands of globals with AddressSanitizer costs most of a
# second at every process start, and each test runs in its own process. JUCE's heap
# and stack stay checked; only its globals are left unregistered.
if(VANTELO_SANITIZE)
    target_compile_options(vantelo_juce PRIVATE ${VANTELO_ASAN_NO_GLOBALS} ${VANTELO_JUCE_SANITIZE_OPTIONS})
endif()
