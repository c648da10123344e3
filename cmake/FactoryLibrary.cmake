# The sampler's factory library is made at build time from the General MIDI SoundFont's
# recordings (Debian's fluid-soundfont-gm, MIT licence) by a small tool that runs them
# through the sampler's own SFZ import (ombrix/tools/), into the content the application
# installs through the sampler's package import at a first start.
# The pitch measure tunes the recordings here and checks the library's tuning in its tests.
add_library(ombrix_pitch STATIC "${PROJECT_SOURCE_DIR}/ombrix/tools/Pitch.cpp")
target_include_directories(ombrix_pitch PUBLIC "${PROJECT_SOURCE_DIR}")
add_executable(FactoryLibrary
    "${PROJECT_SOURCE_DIR}/ombrix/tools/FactoryLibrary.cpp"
    "${PROJECT_SOURCE_DIR}/ombrix/tools/SoundFont2.cpp")
target_link_libraries(FactoryLibrary PRIVATE ombrix_core ombrix_pitch)
# Optimised in every configuration: it reads the whole SoundFont and measures every
# recording's pitch, which at -O0 (the sanitized tree) took a minute and a half.
# The tests measure some thousand notes with it, in the sanitized tree too.
set_source_files_properties("${PROJECT_SOURCE_DIR}/ombrix/tools/FactoryLibrary.cpp"
    "${PROJECT_SOURCE_DIR}/ombrix/tools/SoundFont2.cpp" "${PROJECT_SOURCE_DIR}/ombrix/tools/Pitch.cpp"
    PROPERTIES COMPILE_OPTIONS "-O2")
set(VANTELO_SOUNDFONT "/usr/share/sounds/sf2/FluidR3_GM.sf2" CACHE FILEPATH
    "The General MIDI SoundFont the sampler's factory library is made from")
set(VANTELO_FACTORY_LIBRARY_DIR "${PROJECT_BINARY_DIR}/Resources/Content/ombrix")
# The tool's leaks at exit are JUCE's singletons, not the library's.
add_custom_command(
    OUTPUT "${VANTELO_FACTORY_LIBRARY_DIR}/Factory.onzp" "${VANTELO_FACTORY_LIBRARY_DIR}/About.txt"
        "${VANTELO_FACTORY_LIBRARY_DIR}/version.txt"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:FactoryLibrary> "${VANTELO_SOUNDFONT}" "${VANTELO_FACTORY_LIBRARY_DIR}"
    DEPENDS FactoryLibrary "${VANTELO_SOUNDFONT}"
    COMMENT "Making the sampler's factory library")
add_custom_target(factory_library ALL DEPENDS "${VANTELO_FACTORY_LIBRARY_DIR}/Factory.onzp")
