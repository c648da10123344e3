# The built-in effects' factory presets, copied into the Resources folder that the
# application, the tests and the benchmarks find beside their own folders.
add_custom_target(dsp_presets ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory
        "${PROJECT_SOURCE_DIR}/Setup/dsp/presets" "${PROJECT_BINARY_DIR}/Resources/dsp/presets"
    COMMENT "Copying the effect presets")
