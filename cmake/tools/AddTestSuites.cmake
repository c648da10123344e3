# Included by ctest through the file vantelo_discover_suites writes (cmake/TestSuites.cmake):
# lists the program's tests and writes VANTELO_SUITES_LIST, one ctest test per suite.
# In: VANTELO_SUITES_PROGRAM, VANTELO_SUITES_LIST, VANTELO_SUITES_WORKING_DIR,
# VANTELO_SUITES_TIMEOUT, VANTELO_SUITES_SECONDS_PER_TEST, VANTELO_SUITES_PROPERTIES.
execute_process(COMMAND "${VANTELO_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${VANTELO_SUITES_WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${VANTELO_SUITES_PROGRAM} failed (${_result}):\n${_output}\n${_errors}")
endif()

# GoogleTest's listing: a suite's line "Suite." (a parameterised one "Prefix/Suite.",
# perhaps followed by "  # TypeParam = ..."), then its tests indented by two spaces.
string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "\r$" "" _line "${_line}")
    if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        if(_suite MATCHES "(^|/)DISABLED_")
            set(_suite "")
        else()
            list(APPEND _suites "${_suite}")
            set(_count_${_suite} 0)
        endif()
    elseif(_suite AND _line MATCHES "^  ([^ ]+)")
        if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
        endif()
    endif()
endforeach()

set(_content "")
foreach(_suite IN LISTS _suites)
    if(_count_${_suite} EQUAL 0)
        continue()
    endif()
    math(EXPR _timeout "${VANTELO_SUITES_TIMEOUT} + ${VANTELO_SUITES_SECONDS_PER_TEST} * ${_count_${_suite}}")
    string(APPEND _content
        "add_test([==[${_suite}]==] [==[${VANTELO_SUITES_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${VANTELO_SUITES_WORKING_DIR}]==]"
        " TIMEOUT ${_timeout}")
    set(_properties ${VANTELO_SUITES_PROPERTIES})
    while(_properties)
        list(POP_FRONT _properties _name _value)
        string(APPEND _content " ${_name} [==[${_value}]==]")
    endwhile()
    string(APPEND _content ")\n")
endforeach()
# Written whole, then moved: a ctest run that stops half-way leaves no half list.
file(WRITE "${VANTELO_SUITES_LIST}.part" "${_content}")
file(RENAME "${VANTELO_SUITES_LIST}.part" "${VANTELO_SUITES_LIST}")
