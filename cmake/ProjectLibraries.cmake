# vantelo_add_library(NAME DIRS dir... [EXCLUDE regex...] [NO_VIEWS] [LINK libs...])
# Builds one static library from every .cpp below the given folders (new files are
# picked up at the next build through CONFIGURE_DEPENDS). A library with no sources
# yet is an interface library, so dependants link the same name either way.
# NO_VIEWS: an engine library, whose sources and headers include no header of a views
# folder (kormi/ui, vxc/ui, vantelo/ui, aloop/ui, ombrix/ui: cmake/tools/NoViews.cmake)
# and no header of an engine folder above their own (cmake/tools/EngineOrder.cmake);
# the configure, and every build after one of them
# changed, stops at the first file that does, naming it.
function(vantelo_add_library name)
    cmake_parse_arguments(ARG "NO_VIEWS" "" "DIRS;EXCLUDE;LINK" ${ARGN})
    set(sources "")
    set(headers "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
        if(ARG_NO_VIEWS)
            file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.h")
            list(APPEND headers ${found})
        endif()
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
        list(FILTER headers EXCLUDE REGEX "${pattern}")
    endforeach()
    if(ARG_NO_VIEWS)
        _vantelo_no_views(${name} ${sources} ${headers})
    endif()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${ARG_LINK})
        target_compile_options(${name} PRIVATE ${VANTELO_WARNING_FLAGS})
        vantelo_unity(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_LINK})
    endif()
    if(ARG_NO_VIEWS AND TARGET ${name}_no_views)
        add_dependencies(${name} ${name}_no_views)
    endif()
endfunction()

# Checks the engine library's files now, and again at every build that follows a
# change to one of them (the target NAME_no_views, which the library depends on): no
# view (NoViews.cmake), and the engine folders' order (EngineOrder.cmake).
function(_vantelo_no_views name)
    set(files ${ARGN})
    set(list_file "${PROJECT_BINARY_DIR}/no_views/${name}.txt")
    string(REPLACE ";" "\n" content "${files}")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n" @ONLY)
    set(script "${PROJECT_SOURCE_DIR}/cmake/tools/NoViews.cmake")
    set(NO_VIEWS_LIBRARY ${name})
    set(NO_VIEWS_LIST "${list_file}")
    include("${script}")
    set(order_script "${PROJECT_SOURCE_DIR}/cmake/tools/EngineOrder.cmake")
    set(ENGINE_ORDER_LIBRARY ${name})
    set(ENGINE_ORDER_LIST "${list_file}")
    include("${order_script}")
    set(stamp "${PROJECT_BINARY_DIR}/no_views/${name}.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} "-DNO_VIEWS_LIBRARY=${name}" "-DNO_VIEWS_LIST=${list_file}" -P "${script}"
        COMMAND ${CMAKE_COMMAND} "-DENGINE_ORDER_LIBRARY=${name}" "-DENGINE_ORDER_LIST=${list_file}"
            "-DENGINE_ORDER_STAMP=${stamp}" -P "${order_script}"
        DEPENDS ${files} "${list_file}" "${script}" "${order_script}"
        COMMENT "Checking that ${name} includes no view and follows the engine's order"
        VERBATIM)
    add_custom_target(${name}_no_views DEPENDS "${stamp}")
endfunction()

# vantelo_check_no_view_links(TARGET...): fails the configure when one of the engine
# libraries links a views library (a target named *_ui), directly or through another.
function(vantelo_check_no_view_links)
    foreach(engine IN LISTS ARGN)
        set(pending ${engine})
        set(seen "")
        while(pending)
            list(POP_FRONT pending target)
            if(target IN_LIST seen OR NOT TARGET ${target})
                continue()
            endif()
            list(APPEND seen ${target})
            if(target MATCHES "_ui$")
                message(FATAL_ERROR "The engine library ${engine} links the views library ${target}: "
                    "a view is made by the views, which register it with the engine at start-up")
            endif()
            get_target_property(linked ${target} INTERFACE_LINK_LIBRARIES)
            if(linked)
                list(APPEND pending ${linked})
            endif()
            get_target_property(type ${target} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(linked ${target} LINK_LIBRARIES)
                if(linked)
                    list(APPEND pending ${linked})
                endif()
            endif()
        endwhile()
    endforeach()
endfunction()

# Sixteen rather than eight: a batch of the libraries spends about a third of its time
# parsing headers, so halving the batches took a cold sanitized build's library objects
# down by about a third, at the same memory per compile (about 1.4 GB at most).
set(VANTELO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch when VANTELO_UNITY is on")
# Test sources change alone and never make a program's sources rebuild, so their
# batches can be larger: fewer batches parse the headers (and GoogleTest's) fewer times.
# Thirty-two rather than sixteen took a cold sanitized build from 3,133 to 2,720 CPU s; a
# tree configured before keeps the size in its cache (-DVANTELO_UNITY_TEST_BATCH_SIZE=32).
set(VANTELO_UNITY_TEST_BATCH_SIZE 32 CACHE STRING "Sources per batch of the test programs")

# vantelo_unity(TARGET...): compiles the targets' own sources in batches, so that a batch
# parses JUCE's and the project's headers once instead of once per file (most of a
# file's compile time here). Each batch is a file in the build folder that includes its
# sources by their path below the source folder: its content is the same in every
# clone, so the compiler cache serves any clone (CMake's own unity files name absolute
# paths). A source with its own compile definitions or options, a generated one, or one
# marked VANTELO_UNITY_SKIP, is compiled alone. A source given the property
# VANTELO_UNITY_GROUP (a name) is batched with the target's other sources of that group
# only, in batches of their own ("<group>_<n>.cpp"): files that must not meet the rest
# (headers that clash with what the others include), or whose arrival would shift every
# later file into another batch, still share their parsing with each other.
# Call from the folder that made the target.
# BATCH_SIZE n: sources per batch (VANTELO_UNITY_BATCH_SIZE when not given).
function(vantelo_unity)
    if(NOT VANTELO_UNITY)
        return()
    endif()
    cmake_parse_arguments(ARG "" "BATCH_SIZE" "" ${ARGN})
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${VANTELO_UNITY_BATCH_SIZE})
    endif()
    foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
        get_target_property(sources ${target} SOURCES)
        set(batched "")
        foreach(group IN LISTS groups)
            unset(grouped_${group})
        endforeach()
        set(groups "")
        foreach(source IN LISTS sources)
            get_filename_component(path "${source}" ABSOLUTE)
            if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/"
                    OR path MATCHES "^${PROJECT_BINARY_DIR}/")
                continue()
            endif()
            get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
            get_source_file_property(options "${source}" COMPILE_OPTIONS)
            get_source_file_property(skip "${source}" VANTELO_UNITY_SKIP)
            get_source_file_property(is_generated "${source}" GENERATED)
            if(definitions OR options OR skip OR is_generated)
                continue()
            endif()
            get_source_file_property(group "${source}" VANTELO_UNITY_GROUP)
            if(group)
                if(NOT group MATCHES "^[A-Za-z0-9_]+$" OR group MATCHES "^batch$")
                    message(FATAL_ERROR "VANTELO_UNITY_GROUP of ${source}: a word other than \"batch\", not \"${group}\"")
                endif()
                list(APPEND groups ${group})
                list(APPEND grouped_${group} "${path}")
            else()
                list(APPEND batched "${path}")
            endif()
        endforeach()
        set(folder "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}")
        set(generated "")
        _vantelo_write_batches("${folder}" batch ${ARG_BATCH_SIZE} generated ${batched})
        _vantelo_unity_check(${target} "${folder}" batch ${batched})
        list(REMOVE_DUPLICATES groups)
        foreach(group IN LISTS groups)
            _vantelo_write_batches("${folder}" ${group} ${ARG_BATCH_SIZE} generated ${grouped_${group}})
            _vantelo_unity_check(${target} "${folder}" ${group} ${grouped_${group}})
        endforeach()
        # Batches left from a larger split would only mislead.
        file(GLOB stale "${folder}/*.cpp")
        if(generated)
            list(REMOVE_ITEM stale ${generated})
        endif()
        if(stale)
            file(REMOVE ${stale})
        endif()
        if(NOT generated)
            continue()
        endif()
        # A source included into a batch is no longer the main file, so GCC would warn
        # of every class it derives from a file-local one (test fixtures do).
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        target_sources(${target} PRIVATE ${generated})
    endforeach()
endfunction()

# Writes the paths into batches "<prefix>_<n>.cpp" of size sources each in folder, marks
# the paths as included by them and appends the batches to the list out. Fewer than two
# sources make no batch: the one is compiled alone.
function(_vantelo_write_batches folder prefix size out)
    set(paths ${ARGN})
    list(LENGTH paths count)
    if(count LESS 2)
        return()
    endif()
    set(index 0)
    set(batch 0)
    set(content "")
    set(written ${${out}})
    foreach(path IN LISTS paths)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR index "${index} + 1")
        math(EXPR left "${index} % ${size}")
        if(left EQUAL 0 OR index EQUAL count)
            # Written only when the batch changes, so a reconfigure rebuilds nothing.
            file(CONFIGURE OUTPUT "${folder}/${prefix}_${batch}.cpp" CONTENT "${content}" @ONLY)
            list(APPEND written "${folder}/${prefix}_${batch}.cpp")
            math(EXPR batch "${batch} + 1")
            set(content "")
        endif()
    endforeach()
    set_source_files_properties(${paths} PROPERTIES HEADER_FILE_ONLY ON)
    set(${out} ${written} PARENT_SCOPE)
endfunction()

# The target unity_check (never part of a plain build) compiles, syntax only, each batch
# group of every batched target as one file that includes all its sources
# (unity_check_libraries: the libraries' and the application's only): two
# file-local names that would clash in a batch of any size clash there, so a batch size
# other than the configured one cannot break the build unseen. The file includes the
# precompiled headers first, as every batch sees them; compile flags are the target's.
function(_vantelo_unity_check target folder prefix)
    set(paths ${ARGN})
    list(LENGTH paths count)
    if(count LESS 2)
        return()
    endif()
    set(content "// Every source of one batch group, for the file-local name check.\n")
    foreach(header IN LISTS VANTELO_PCH_HEADERS)
        string(APPEND content "#include ${header}\n")
    endforeach()
    string(APPEND content "#if __has_include(<gtest/gtest.h>)\n#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n#endif\n")
    foreach(path IN LISTS paths)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(source "${folder}/check/${prefix}_all.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "${content}" @ONLY)
    set(check ${target}_unity_check_${prefix})
    add_library(${check} OBJECT EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${check} PROPERTIES
        INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
        COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
        COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
    target_compile_options(${check} PRIVATE -fsyntax-only)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${check} PRIVATE -Wno-subobject-linkage)
    endif()
    if(NOT TARGET unity_check)
        add_custom_target(unity_check)
        add_custom_target(unity_check_libraries)
    endif()
    add_dependencies(unity_check ${check})
    # The libraries' own sources apart from the test programs'.
    if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tests")
        add_dependencies(unity_check_libraries ${check})
    endif()
endfunction()

# vantelo_warnings_as_errors(): with VANTELO_WERROR, every target that compiles the
# project's own sources fails on a warning; JUCE's library and the plug-in format
# wrappers (JUCE's own sources) keep warnings as warnings. Called once, after every
# target is defined: it walks the folders' targets.
function(vantelo_warnings_as_errors)
    if(NOT VANTELO_WERROR)
        return()
    endif()
    set(folders "${PROJECT_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
               AND NOT target STREQUAL "vantelo_juce" AND NOT target MATCHES "_VST3$|^juce_")
                target_compile_options(${target} PRIVATE -Werror)
                # JUCE's sources compiled into a target of ours (a plug-in's client
                # helpers) keep their warnings as warnings.
                get_target_property(sources ${target} SOURCES)
                foreach(source IN LISTS sources)
                    if(IS_ABSOLUTE "${source}" AND NOT source MATCHES "^(${PROJECT_SOURCE_DIR}|${PROJECT_BINARY_DIR})/")
                        set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
                    endif()
                endforeach()
            endif()
        endforeach()
    endwhile()
endfunction()
