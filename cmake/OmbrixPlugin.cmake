# The Ombrix VST3 plug-in ("ombrix.vst3"): a standalone build of ombrix/ and the few
# kormi/ sources it uses, with its own JUCE configuration and only the JUCE modules a
# plug-in needs. It is loaded into hosts that carry their own JUCE (Vantelo among
# them), so every symbol stays hidden (the project's visibility preset).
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

file(GLOB_RECURSE OMBRIX_PLUGIN_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/ombrix/*.cpp")
foreach(source
        DurableFile.cpp InputMemoryMappedStream.cpp JSON.cpp JSONNumbers.cpp KorgAudioFormat.cpp Strings.cpp XmlHelpers.cpp
        audio/LoadMeasurement.cpp audio/TickCalibration.cpp crypto/AESFileInputSource.cpp crypto/AESInputStream.cpp
        crypto/AESOutputStream.cpp crypto/Cipher.cpp crypto/Header.cpp crypto/KeyFile.cpp
        SuffixArray.cpp platform/FileSystemWatcher.cpp platform/RevealInFileManager.cpp ui/zsf.cpp)
    list(APPEND OMBRIX_PLUGIN_SOURCES "${PROJECT_SOURCE_DIR}/kormi/${source}")
endforeach()
# The plug-in's build of the toolkit: what the editor's views use (the overlay's close
# button and log link, the palette, delayed focus), the widgets and dialogs of the
# plug-in build (column browser, sliders, margined component, pages, modal window and
# message box) and the shared ones its views are built from (knob, menu box, group
# frame, titled panel, stretchable container, folder field), with the icons and the chord font they draw. Toolkit
# settings are handed the plug-in's dynamic properties by the views that use them.
foreach(source
        ui/ChordsFont.cpp ui/DirectoryBrowserTextComponent.cpp ui/LinkButton.cpp ui/SVGButton.cpp ui/svg.cpp ui/uiUtils.cpp ui/uidef.cpp
        ui/Knob.cpp ui/LinearSlider.cpp ui/MarginedComponent.cpp ui/MenuBox.cpp ui/MillerColumns.cpp
        ui/ModalWindow.cpp ui/MsgBox.cpp ui/NetGroupComponent.cpp ui/PagesView.cpp ui/Panel.cpp ui/ScrollableComponent.cpp
        ui/SpinSlider.cpp ui/StretchableContainer.cpp ui/TooltipSlider.cpp ui/TooltipWindow.cpp)
    list(APPEND OMBRIX_PLUGIN_SOURCES "${PROJECT_SOURCE_DIR}/kormi/${source}")
endforeach()
list(APPEND OMBRIX_PLUGIN_SOURCES
    "${PROJECT_BINARY_DIR}/embedded/kormi_ui_icons.cpp" "${PROJECT_BINARY_DIR}/embedded/kormi_ui_fonts.cpp")
# The equaliser and the Vexa compressor that the sampler's chains hold, with their editors.
foreach(source
        dsp/EffectProcessor.cpp dsp/EqProcessor.cpp dsp/Presets.cpp dsp/ValueTexts.cpp
        dsp/ButtonAttachment.cpp dsp/GenericEditor.cpp dsp/EqEditor.cpp)
    list(APPEND OMBRIX_PLUGIN_SOURCES "${PROJECT_SOURCE_DIR}/kormi/${source}")
endforeach()
file(GLOB OMBRIX_PLUGIN_VXC_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/vxc/*.cpp" "${PROJECT_SOURCE_DIR}/vxc/ui/*.cpp")
list(APPEND OMBRIX_PLUGIN_SOURCES ${OMBRIX_PLUGIN_VXC_SOURCES})
target_sources(ombrix_plugin PRIVATE ${OMBRIX_PLUGIN_SOURCES})
vantelo_unity(ombrix_plugin)
vantelo_precompile(ombrix_plugin)
# JUCE's plug-in helpers, compiled into this target, include the module headers after
# settings of their own.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_include_directories(ombrix_plugin PRIVATE "${PROJECT_SOURCE_DIR}")

# PUBLIC: the format wrapper target compiles against the same JUCE settings.
target_link_libraries(ombrix_plugin
    PUBLIC
        plugin_juce
    PRIVATE
        OpenSSL::Crypto
        spdlog::spdlog
        fmt::fmt
        PkgConfig::CODECS)
# The format wrapper's sources are JUCE's own (see VANTELO_JUCE_SANITIZE_OPTIONS).
target_compile_options(ombrix_plugin_VST3 PRIVATE ${VANTELO_JUCE_SANITIZE_OPTIONS})

# The application loads the sampler from the "VST3" folder of its resources
# (OmbrixInstrument::getPseudoDescr): every build of the bundle is installed there, in
# the Resources folder beside the application's own folder.
set(OMBRIX_INSTALLED_BUNDLE "${PROJECT_BINARY_DIR}/Resources/VST3/ombrix.vst3")
add_custom_command(TARGET ombrix_plugin_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${OMBRIX_INSTALLED_BUNDLE}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "$<TARGET_FILE_DIR:ombrix_plugin_VST3>/../.." "${OMBRIX_INSTALLED_BUNDLE}"
    COMMENT "Installing ombrix.vst3 into the application's resources"
    VERBATIM)
