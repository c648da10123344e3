# Precompiled headers: JUCE's module headers (and spdlog's; GoogleTest's for the test
# programs) are parsed once per group of targets instead of once per batch, which is
# most of a batch's parsing. Only system headers go in, so GCC's precompiled header
# holds no path of the clone and the compiler cache serves it, and the sources that
# read it, to any clone; clang's records the paths of its build tree, so there the
# cache serves those sources to the same tree only. juce_dsp stays
# out: its SIMD overloads of jmin/jmax would meet sources that never include it.
#
# GCC takes a precompiled header only where the compile flags that shape it (the
# definitions, -fPIC/-fPIE, the language standard) are the ones it was made with; the
# targets of a group have the same flags, and -Winvalid-pch (added by CMake) names any
# target that drifts out of its group. A source that includes JUCE's module headers
# after defines of its own (JUCE's module sources) or takes other flags is left out
# with SKIP_PRECOMPILE_HEADERS.
# Clang is stricter: it refuses, rather than ignores, a header made with other flags,
# so a target that drifts out of its group fails to compile. On by default with both,
# but for the fuzz harnesses, whose coverage flags no group was set up for.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT VANTELO_FUZZ))
    set(_vantelo_pch_default ON)
else()
    set(_vantelo_pch_default OFF)
endif()
option(VANTELO_PCH "Precompile the JUCE, spdlog and GoogleTest headers the project's sources share" ${_vantelo_pch_default})

set(VANTELO_PCH_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <spdlog/spdlog.h>)

# vantelo_precompile(OWNER [TESTS] [REUSE target...]): OWNER precompiles the headers
# (with GoogleTest's when TESTS is given); the REUSE targets, whose compile flags are
# OWNER's, use its precompiled header.
function(vantelo_precompile owner)
    if(NOT VANTELO_PCH)
        return()
    endif()
    cmake_parse_arguments(ARG "TESTS" "" "REUSE" ${ARGN})
    set(headers ${VANTELO_PCH_HEADERS})
    if(ARG_TESTS)
        list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Without its own time stamp inside, a header the compiler cache restores
        # still serves the compiles that read it.
        target_compile_options(${owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    foreach(target IN LISTS ARG_REUSE)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endforeach()
endfunction()
