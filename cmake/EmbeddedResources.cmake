# Files compiled into the program as data, so nothing is read from disk at run time:
# the toolkit's icons and its chord-symbol font, which its widgets (kormi_ui) draw.

# vantelo_embed_files(TARGET t NAMESPACE ns NAME n FILES f...): generates n.cpp, whose
# table ns::files holds each file's name, bytes (with a 0 after them) and size, and adds
# it to t. The source is made again whenever one of the files changes.
function(vantelo_embed_files)
    cmake_parse_arguments(ARG "" "TARGET;NAMESPACE;NAME" "FILES" ${ARGN})
    set(output "${PROJECT_BINARY_DIR}/embedded/${ARG_NAME}.cpp")
    set(script "${PROJECT_SOURCE_DIR}/cmake/tools/EmbedFiles.cmake")
    string(REPLACE ";" "|" joined "${ARG_FILES}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/embedded"
        COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DFILES=${joined}" -P "${script}"
        DEPENDS ${ARG_FILES} "${script}"
        COMMENT "Embedding ${ARG_NAME}"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${output}")
    # A table of bytes: it includes nothing.
    set_source_files_properties("${output}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

file(GLOB KORMI_UI_ICON_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/kormi/ui/icons/*.svg")
vantelo_embed_files(TARGET kormi_ui NAMESPACE kormi::ui::embedded_icons NAME kormi_ui_icons
    FILES ${KORMI_UI_ICON_FILES})
vantelo_embed_files(TARGET kormi_ui NAMESPACE kormi::ui::embedded_fonts NAME kormi_ui_fonts
    FILES "${PROJECT_SOURCE_DIR}/kormi/ui/fonts/Chords.ttf")
