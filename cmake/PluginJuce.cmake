# The JUCE modules the project's VST3 plug-ins carry (the sampler's "ombrix.vst3" and the
# tests' instrument), compiled once into one static library that both link: every
# plug-in keeps its own copy inside its bundle, with hidden symbols, as hosts that carry
# their own JUCE need. Only the plug-in client (the format wrapper, which needs each
# plug-in's own JucePlugin_ settings) is compiled per plug-in. The modules test no
# plug-in setting but JucePlugin_Build_Standalone and JucePlugin_Enable_ARA, both 0
# for these plug-ins, and the plug-in's name for accessibility.
add_library(plugin_juce STATIC)
target_link_libraries(plugin_juce
    PRIVATE
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::CODECS
        Threads::Threads
        ${CMAKE_DL_LIBS})
set_target_properties(plugin_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

target_compile_definitions(plugin_juce
    PRIVATE
        JUCE_STANDALONE_APPLICATION=0
        JucePlugin_Build_Standalone=0
        JucePlugin_Enable_ARA=0
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # Debian strips JUCE's bundled FLAC and Ogg code; the system libraries are used.
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_include_directories(plugin_juce
    INTERFACE $<TARGET_PROPERTY:plugin_juce,INCLUDE_DIRECTORIES>)
# The plug-in settings above are the library's own: each plug-in's JUCE setup defines
# them (with the same values) for its sources.
target_compile_definitions(plugin_juce
    INTERFACE "$<FILTER:$<TARGET_PROPERTY:plugin_juce,COMPILE_DEFINITIONS>,EXCLUDE,^(JUCE_STANDALONE_APPLICATION|JucePlugin_)>")
# JUCE's own sources are not ours to warn about.
target_compile_options(plugin_juce PRIVATE -w)
# As for the application's JUCE: registering the modules' globals with AddressSanitizer
# would cost every load of a plug-in most of a second.
if(VANTELO_SANITIZE)
    target_compile_options(plugin_juce PRIVATE --param=asan-globals=0 ${VANTELO_JUCE_SANITIZE_OPTIONS})
endif()
