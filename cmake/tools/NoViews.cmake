# Refuses an engine file that includes a header of the views. Read by
# cmake/ProjectLibraries.cmake at configure time and run as a script (cmake -P) at build
# time, with NO_VIEWS_LIBRARY (the library), NO_VIEWS_LIST (a file naming its sources and
# headers, one a line) and, at build time, NO_VIEWS_STAMP (touched once every file passed).
# The views are the folders kormi/ui, vxc/ui, vantelo/ui, aloop/ui and ombrix/ui.
set(_no_views_include "^[ \t]*#[ \t]*include[ \t]*[\"<](kormi|vxc|vantelo|aloop|ombrix)/ui/")
file(STRINGS "${NO_VIEWS_LIST}" _no_views_files)
foreach(_no_views_file IN LISTS _no_views_files)
    if(NOT EXISTS "${_no_views_file}")
        continue()
    endif()
    file(STRINGS "${_no_views_file}" _no_views_hits REGEX "${_no_views_include}")
    if(_no_views_hits)
        list(GET _no_views_hits 0 _no_views_hit)
        string(STRIP "${_no_views_hit}" _no_views_hit)
        message(FATAL_ERROR "${_no_views_file} includes a view (${_no_views_hit}), but it belongs to "
            "the engine library ${NO_VIEWS_LIBRARY}, which never includes the views: move the view "
            "to the views (kormi/ui, vxc/ui, vantelo/ui, aloop/ui or ombrix/ui) and let them "
            "register it with the engine at start-up.")
    endif()
endforeach()
if(DEFINED NO_VIEWS_STAMP)
    file(TOUCH "${NO_VIEWS_STAMP}")
endif()
