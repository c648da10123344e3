# Refuses an engine file that includes a header of the views. Read by
# cmake/ProjectLibraries.cmake at configure time and run as a script (cmake -P) at build
# time, with NO_VIEWS_LIBRARY (the library), NO_VIEWS_LIST (a file naming its sources and
# headers, one a line) and, at build time, NO_VIEWS_STAMP (touched once every file passed).
# The views are the folders kormi/ui, vxc/ui, vantelo/ui, aloop/ui and ombrix/ui.
# An include names a view either from the source root (<vantelo/ui/…>) or by a path
# relative to the including file ("../ui/…", "ui/…"): the second is resolved against the
# file's own folder, as the compiler looks there first for a quoted name.
get_filename_component(_no_views_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(_no_views_folders "kormi|vxc|vantelo|aloop|ombrix")
set(_no_views_any_include "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
set(_no_views_rooted "^(${_no_views_folders})/ui/")
set(_no_views_resolved "^${_no_views_root}/(${_no_views_folders})/ui/")

function(_no_views_refuse file line)
    string(STRIP "${line}" line)
    message(FATAL_ERROR "${file} includes a view (${line}), but it belongs to "
        "the engine library ${NO_VIEWS_LIBRARY}, which never includes the views: move the view "
        "to the views (kormi/ui, vxc/ui, vantelo/ui, aloop/ui or ombrix/ui) and let them "
        "register it with the engine at start-up.")
endfunction()

file(STRINGS "${NO_VIEWS_LIST}" _no_views_files)
foreach(_no_views_file IN LISTS _no_views_files)
    if(NOT EXISTS "${_no_views_file}")
        continue()
    endif()
    get_filename_component(_no_views_dir "${_no_views_file}" DIRECTORY)
    file(STRINGS "${_no_views_file}" _no_views_lines REGEX "${_no_views_any_include}")
    foreach(_no_views_line IN LISTS _no_views_lines)
        string(REGEX MATCH "${_no_views_any_include}" _ "${_no_views_line}")
        set(_no_views_name "${CMAKE_MATCH_1}")
        if(_no_views_name MATCHES "${_no_views_rooted}")
            _no_views_refuse("${_no_views_file}" "${_no_views_line}")
        endif()
        if(_no_views_line MATCHES "#[ \t]*include[ \t]*\"")
            get_filename_component(_no_views_target "${_no_views_dir}/${_no_views_name}" ABSOLUTE)
            if(_no_views_target MATCHES "${_no_views_resolved}")
                _no_views_refuse("${_no_views_file}" "${_no_views_line}")
            endif()
        endif()
    endforeach()
endforeach()
if(DEFINED NO_VIEWS_STAMP)
    file(TOUCH "${NO_VIEWS_STAMP}")
endif()
