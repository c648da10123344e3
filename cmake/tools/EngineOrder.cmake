# Refuses an engine file that includes a header of an engine folder above its own. The
# folders of vantelo/ depend one way, lowest first in ENGINE_ORDER below: a file of one
# folder includes headers of its own folder and of those below it, never of one above.
# The libraries kormi, vxc, ombrix and vapi sit below the whole of vantelo/ and include
# none of it. aloop, vantelo/ui and vantelo/app are not judged (the views are kept out of
# the engine by NoViews.cmake).
# Read by cmake/ProjectLibraries.cmake at configure time and run as a script (cmake -P)
# at build time, beside NoViews.cmake, with ENGINE_ORDER_LIBRARY (the library),
# ENGINE_ORDER_LIST (a file naming its sources and headers, one a line), optionally
# ENGINE_ORDER_ROOT (the tree the files lie in, the source root by default) and, at build
# time, ENGINE_ORDER_STAMP (touched once every file passed).
# An include names a folder either from the source root (<vantelo/audio/…>) or by a path
# relative to the including file ("../audio/…"): the second is resolved against the
# file's own folder, as the compiler looks there first for a quoted name.
set(ENGINE_ORDER settings resources music cta audio midi plugins style arranger bundles js remote engine ui app)
set(_engine_order_below "kormi|vxc|ombrix|vapi")

if(NOT DEFINED ENGINE_ORDER_ROOT)
    get_filename_component(ENGINE_ORDER_ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
get_filename_component(_engine_order_root "${ENGINE_ORDER_ROOT}" ABSOLUTE)
string(REPLACE ";" " < " _engine_order_text "${ENGINE_ORDER}")
set(_engine_order_include "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")

# The line number of line (an include line as read) in file.
function(_engine_order_line_number file line out)
    file(READ "${file}" content)
    string(FIND "\n${content}" "\n${line}" at)
    set(number 1)
    if(at GREATER 0)
        string(SUBSTRING "${content}" 0 ${at} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks count)
        math(EXPR number "${count} + 1")
    endif()
    set(${out} ${number} PARENT_SCOPE)
endfunction()

function(_engine_order_refuse file line folder target)
    _engine_order_line_number("${file}" "${line}" number)
    string(STRIP "${line}" line)
    message(FATAL_ERROR "${file}:${number}: vantelo/${folder} includes vantelo/${target} (${line}), "
        "but the engine's folders depend one way, lowest first: ${_engine_order_text}; a file of "
        "the library ${ENGINE_ORDER_LIBRARY} includes only its own folder and those below it: "
        "move what it needs down to the lowest folder that has everything it touches, or let the "
        "folder above hand it in (an interface, a callback or a factory registered at start-up).")
endfunction()

function(_engine_order_refuse_below file line top)
    _engine_order_line_number("${file}" "${line}" number)
    string(STRIP "${line}" line)
    message(FATAL_ERROR "${file}:${number}: ${top} includes the engine (${line}), but kormi, vxc, "
        "ombrix and vapi sit below vantelo/ and never include it: let the engine hand in what "
        "they need.")
endfunction()

file(STRINGS "${ENGINE_ORDER_LIST}" _engine_order_files)
foreach(_engine_order_file IN LISTS _engine_order_files)
    if(NOT EXISTS "${_engine_order_file}")
        continue()
    endif()
    get_filename_component(_engine_order_path "${_engine_order_file}" ABSOLUTE)
    set(_engine_order_folder "")
    set(_engine_order_top "")
    if(_engine_order_path MATCHES "^${_engine_order_root}/vantelo/([^/]+)/")
        set(_engine_order_folder "${CMAKE_MATCH_1}")
        list(FIND ENGINE_ORDER "${_engine_order_folder}" _engine_order_rank)
        if(_engine_order_rank LESS 0)
            continue()
        endif()
    elseif(_engine_order_path MATCHES "^${_engine_order_root}/(${_engine_order_below})/")
        set(_engine_order_top "${CMAKE_MATCH_1}")
    else()
        continue()
    endif()
    get_filename_component(_engine_order_dir "${_engine_order_path}" DIRECTORY)
    file(STRINGS "${_engine_order_path}" _engine_order_lines REGEX "${_engine_order_include}")
    foreach(_engine_order_line IN LISTS _engine_order_lines)
        string(REGEX MATCH "${_engine_order_include}" _ "${_engine_order_line}")
        set(_engine_order_name "${CMAKE_MATCH_1}")
        set(_engine_order_target "")
        if(_engine_order_name MATCHES "^vantelo/([^/]+)/")
            set(_engine_order_target "${CMAKE_MATCH_1}")
        elseif(_engine_order_line MATCHES "#[ \t]*include[ \t]*\"")
            get_filename_component(_engine_order_resolved "${_engine_order_dir}/${_engine_order_name}" ABSOLUTE)
            if(_engine_order_resolved MATCHES "^${_engine_order_root}/vantelo/([^/]+)/")
                set(_engine_order_target "${CMAKE_MATCH_1}")
            endif()
        endif()
        if(_engine_order_target STREQUAL "")
            continue()
        endif()
        if(_engine_order_top)
            _engine_order_refuse_below("${_engine_order_path}" "${_engine_order_line}" "${_engine_order_top}")
        endif()
        list(FIND ENGINE_ORDER "${_engine_order_target}" _engine_order_target_rank)
        if(_engine_order_target_rank GREATER _engine_order_rank)
            _engine_order_refuse("${_engine_order_path}" "${_engine_order_line}" "${_engine_order_folder}"
                "${_engine_order_target}")
        endif()
    endforeach()
endforeach()
if(DEFINED ENGINE_ORDER_STAMP)
    file(TOUCH "${ENGINE_ORDER_STAMP}")
endif()
