# Included by ctest through the file vantelo_discover_suites writes (cmake/TestSuites.cmake):
# lists the program's tests and writes VANTELO_SUITES_LIST, one ctest test per suite.
# In: VANTELO_SUITES_PROGRAM, VANTELO_SUITES_LIST, VANTELO_SUITES_WORKING_DIR,
# VANTELO_SUITES_TIMEOUT, VANTELO_SUITES_SECONDS_PER_TEST, VANTELO_SUITES_PROPERTIES,
# VANTELO_SUITES_SPLIT (a regular expression: a suite it matches gets one ctest test per
# test, for suites whose every test is seconds of work of its own).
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
            set(_tests_${_suite} "")
        endif()
    elseif(_suite AND _line MATCHES "^  ([^ ]+)")
        set(_test "${CMAKE_MATCH_1}")
        if(NOT _test MATCHES "^DISABLED_")
            math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
            list(APPEND _tests_${_suite} "${_test}")
        endif()
    endif()
endforeach()

set(_content "")
# One ctest test: its name, the filter it runs and how many tests that filter holds.
macro(_add_suite_test _name _filter _count)
    math(EXPR _timeout "${VANTELO_SUITES_TIMEOUT} + ${VANTELO_SUITES_SECONDS_PER_TEST} * ${_count}")
    string(APPEND _content
        "add_test([==[${_name}]==] [==[${VANTELO_SUITES_PROGRAM}]==] [==[--gtest_filter=${_filter}]==])\n"
        "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${VANTELO_SUITES_WORKING_DIR}]==]"
        " TIMEOUT ${_timeout}")
    set(_properties ${VANTELO_SUITES_PROPERTIES})
    while(_properties)
        list(POP_FRONT _properties _name _value)
        string(APPEND _content " ${_name} [==[${_value}]==]")
    endwhile()
    string(APPEND _content ")\n")
endmacro()
foreach(_suite IN LISTS _suites)
    if(_count_${_suite} EQUAL 0)
        continue()
    endif()
    if(VANTELO_SUITES_SPLIT AND _suite MATCHES "${VANTELO_SUITES_SPLIT}")
        foreach(_test IN LISTS _tests_${_suite})
            _add_suite_test("${_suite}.${_test}" "${_suite}.${_test}" 1)
        endforeach()
    else()
        _add_suite_test("${_suite}" "${_suite}.*" ${_count_${_suite}})
    endif()
endforeach()
# Written whole, then moved: a ctest run that stops half-way leaves no half list.
file(WRITE "${VANTELO_SUITES_LIST}.part" "${_content}")
file(RENAME "${VANTELO_SUITES_LIST}.part" "${VANTELO_SUITES_LIST}")
