# The Ombrix VST3 plug-in ("ombrix.vst3"): the sampler's libraries (ombrix_ui over
# ombrix_core, vxc and kormi) and the JUCE library the application links, with JUCE's
# VST3 wrapper around them. It is loaded into hosts that carry their own JUCE (Vantelo
# among them): every symbol stays hidden (the project's visibility preset), so the
# plug-in keeps a copy of its own of all it links and its singletons never meet the
# host's. The JUCE modules test no plug-in setting but the plug-in's name (for
# accessibility) and JucePlugin_Build_Standalone and JucePlugin_Enable_ARA, 0 here as
# in the application; the wrapper alone (compiled for this target) has the plug-in's
# settings, and with VST3 hosting in the same JUCE it takes the VST3 headers without
# their sources (JUCE's juce_VST3_Wrapper.cpp).
juce_add_plugin(ombrix_plugin
    PRODUCT_NAME "ombrix"
    COMPANY_NAME "Kormion"
    PLUGIN_MANUFACTURER_CODE Lann
    PLUGIN_CODE dnkH
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Sampler)

target_sources(ombrix_plugin PRIVATE "${PROJECT_SOURCE_DIR}/ombrix/plugin/PluginEntry.cpp")
target_include_directories(ombrix_plugin PRIVATE "${PROJECT_SOURCE_DIR}")
# PUBLIC: the format wrapper target compiles against the same JUCE settings.
target_link_libraries(ombrix_plugin PUBLIC ombrix_ui)
# The format wrapper's sources are JUCE's own (see VANTELO_JUCE_SANITIZE_OPTIONS).
target_compile_options(ombrix_plugin_VST3 PRIVATE ${VANTELO_JUCE_SANITIZE_OPTIONS})
vantelo_plugin_link(ombrix_plugin_VST3)

# The application loads the sampler from the "VST3" folder of its resources
# (OmbrixInstrument::getPseudoDescr): every build of the bundle is installed there, in
# the Resources folder beside the application's own folder.
set(OMBRIX_INSTALLED_BUNDLE "${PROJECT_BINARY_DIR}/Resources/VST3/ombrix.vst3")
add_custom_command(TARGET ombrix_plugin_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${OMBRIX_INSTALLED_BUNDLE}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "$<TARGET_FILE_DIR:ombrix_plugin_VST3>/../.." "${OMBRIX_INSTALLED_BUNDLE}"
    COMMENT "Installing ombrix.vst3 into the application's resources"
    VERBATIM)
