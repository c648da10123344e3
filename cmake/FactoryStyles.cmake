# The factory styles are composed at build time from their recipes
# (vantelo/style/tools/) by a small tool that writes them with the style writer, into
# the content the application installs into the user's styles folder at a first start.
add_executable(FactoryStyles
    "${PROJECT_SOURCE_DIR}/vantelo/style/tools/FactoryStyles.cpp"
    "${PROJECT_SOURCE_DIR}/vantelo/style/tools/StyleComposer.cpp"
    "${PROJECT_SOURCE_DIR}/vantelo/style/tools/FactoryRecipes.cpp")
target_link_libraries(FactoryStyles PRIVATE vantelo_engine)
# A recipe's main level names only the parts it plays.
target_compile_options(FactoryStyles PRIVATE ${VANTELO_WARNING_FLAGS} -Wno-missing-field-initializers)
# Small beside the build: its sources in one batch, on the engine's precompiled headers.
vantelo_unity(FactoryStyles)
if(VANTELO_PCH)
    # The engine's header is made for a library's code: the tool's is compiled as the
    # engine's, position-independent (-fPIC rather than an executable's -fPIE).
    target_compile_options(FactoryStyles PRIVATE -fPIC)
    target_precompile_headers(FactoryStyles REUSE_FROM vantelo_engine)
endif()
set(VANTELO_FACTORY_STYLES_DIR "${PROJECT_BINARY_DIR}/Resources/Content/styles/factory")
set(VANTELO_FACTORY_STYLE_NAMES "Pop 8 Beat" "Pop 16 Beat" "Rock Drive" "Soft Ballad" "Blues Shuffle"
    "Swing Band" "Jazz Waltz" "Bossa Nova" "Latin Pop" "Country Road" "Reggae One Drop" "Disco Night"
    "Funk Street" "Viennese Waltz" "Ballad 6-8")
set(_factory_style_files "${VANTELO_FACTORY_STYLES_DIR}/version.txt")
foreach(_name IN LISTS VANTELO_FACTORY_STYLE_NAMES)
    list(APPEND _factory_style_files "${VANTELO_FACTORY_STYLES_DIR}/${_name}.sty")
endforeach()
# The tool's leaks at exit are JUCE's and the model's singletons, not the styles'.
add_custom_command(
    OUTPUT ${_factory_style_files}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:FactoryStyles> "${VANTELO_FACTORY_STYLES_DIR}"
    DEPENDS FactoryStyles
    COMMENT "Composing the factory styles")
add_custom_target(factory_styles ALL DEPENDS ${_factory_style_files})
