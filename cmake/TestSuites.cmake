# vantelo_discover_suites(TARGET [TIMEOUT seconds] [SECONDS_PER_TEST seconds] [SPLIT regex] [PROPERTIES name value...]):
# one ctest test per GoogleTest suite of the test program, named after the suite and
# running it alone (--gtest_filter=<suite>.*). A test program's start is most of a short
# test's cost in the sanitized build (loading the program, the sanitizers' set-up, JUCE's
# and the test main's start, the leak check at exit), so a suite's tests share one
# process, as their fixtures already share the suite; every test still runs, and a
# failing one fails its suite's ctest test with its name in the output. Run one test
# alone with the program itself: `tests/<program> --gtest_filter=Suite.Test`.
#
# The suites are listed when ctest runs (as gtest_discover_tests' PRE_TEST mode does),
# again whenever the program is newer than the list. A suite's time limit is TIMEOUT
# (300 s) plus SECONDS_PER_TEST (20 s) for each of its tests. Disabled tests and suites
# are left out, as GoogleTest leaves them out of a run. A suite that SPLIT matches gets one
# ctest test per test instead: for suites whose every test is seconds of work (renders),
# so that they run side by side and none waits for its whole suite.
function(vantelo_discover_suites target)
    cmake_parse_arguments(ARG "" "TIMEOUT;SECONDS_PER_TEST;SPLIT" "PROPERTIES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_SECONDS_PER_TEST)
        set(ARG_SECONDS_PER_TEST 20)
    endif()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    set(script "${PROJECT_SOURCE_DIR}/cmake/tools/AddTestSuites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_program [==[$<TARGET_FILE:${target}>]==])
set(_list [==[${list_file}]==])
if(EXISTS \"\${_program}\")
  if(NOT EXISTS \"\${_list}\" OR NOT \"\${_list}\" IS_NEWER_THAN \"\${_program}\"
     OR NOT \"\${_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(VANTELO_SUITES_PROGRAM \"\${_program}\")
    set(VANTELO_SUITES_LIST \"\${_list}\")
    set(VANTELO_SUITES_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(VANTELO_SUITES_TIMEOUT ${ARG_TIMEOUT})
    set(VANTELO_SUITES_SECONDS_PER_TEST ${ARG_SECONDS_PER_TEST})
    set(VANTELO_SUITES_PROPERTIES [==[${ARG_PROPERTIES}]==])
    set(VANTELO_SUITES_SPLIT [==[${ARG_SPLIT}]==])
    include([==[${script}]==])
  endif()
  include(\"\${_list}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
