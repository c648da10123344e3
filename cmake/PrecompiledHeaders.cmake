# Precompiled headers: JUCE's module headers (and spdlog's; GoogleTest's for the test
# programs) are parsed once per group of targets instead of once per batch, which is
# most of a batch's parsing. Only system headers go in, so a precompiled header holds
# no path of the clone and the compiler cache serves it to any clone. juce_dsp stays
# out: its SIMD overloads of jmin/jmax would meet sources that never include it.
#
# GCC takes a precompiled header only where the compile flags that shape it (the
# definitions, -fPIC/-fPIE, the language standard) are the ones it was made with; the
# targets of a group have the same flags, and -Winvalid-pch (added by CMake) names any
# target that drifts out of its group. A source that includes JUCE's module headers
# after defines of its own (JUCE's module sources) or takes other flags is left out
# with SKIP_PRECOMPILE_HEADERS.
# On by default with GCC, the compiler the groups were set up and measured with (clang
# refuses, rather than ignores, a header made with other flags).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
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
    foreach(target IN LISTS ARG_REUSE)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endforeach()
endfunction()
