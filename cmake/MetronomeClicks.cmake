# The metronome's click sounds are generated at build time into the Resources folder
# that the application, the tests and the benchmarks find beside their own folders.
add_executable(MetronomeClicks "${CMAKE_CURRENT_LIST_DIR}/tools/MetronomeClicks.cpp")
set(VANTELO_METRONOME_DIR "${PROJECT_BINARY_DIR}/Resources/Media/Metronome")
add_custom_command(
    OUTPUT "${VANTELO_METRONOME_DIR}/high.wav" "${VANTELO_METRONOME_DIR}/low.wav"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VANTELO_METRONOME_DIR}"
    COMMAND MetronomeClicks "${VANTELO_METRONOME_DIR}"
    DEPENDS MetronomeClicks
    COMMENT "Generating the metronome clicks")
add_custom_target(metronome_clicks ALL
    DEPENDS "${VANTELO_METRONOME_DIR}/high.wav" "${VANTELO_METRONOME_DIR}/low.wav")
