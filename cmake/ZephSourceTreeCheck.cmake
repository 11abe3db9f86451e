# Run by CTest around the whole test run (cmake -P), so that no test can write into the source tree
# unnoticed: fixture data and resources are read where they lie, and a test that wrote beside them
# (an overview, a resource fork, a rewritten fixture) would leave the checkout changed.
#
#   cmake -DMODE=record|compare -DSOURCE=<source tree> -DSTATE=<file> -P ZephSourceTreeCheck.cmake
#
# record writes the state of the watched folders to STATE; compare reads it again and fails, naming
# each path, when any file in them was added, removed or changed since. The state is what
# `git status --porcelain` reports for the folders, plus a hash of each file it names, so that a
# file already changed before the run and changed again during it is caught too. Outside a git
# checkout there is nothing to compare with: both modes report that and pass.

cmake_minimum_required(VERSION 3.20)

set(watched tests/data resources)

find_package(Git QUIET)
if(NOT GIT_FOUND OR NOT EXISTS "${SOURCE}/.git")
    message(STATUS "${SOURCE} is not a git checkout: the source tree is not checked")
    return()
endif()

function(zeph_source_tree_state out)
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -c core.quotePath=false status --porcelain=v1
                --untracked-files=all -- ${watched}
        WORKING_DIRECTORY "${SOURCE}"
        OUTPUT_VARIABLE status
        RESULT_VARIABLE result
        ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "git status failed (${result}): ${errors}")
    endif()
    # One line per entry, "XY path" (a rename "XY old -> new"; a path with unusual characters in
    # double quotes).
    string(REPLACE ";" "\\;" status "${status}")
    string(REPLACE "\n" ";" entries "${status}")
    set(lines "")
    foreach(entry IN LISTS entries)
        if(entry STREQUAL "")
            continue()
        endif()
        string(SUBSTRING "${entry}" 3 -1 path)
        if(path MATCHES " -> (.*)$")
            set(path "${CMAKE_MATCH_1}")
        endif()
        if(path MATCHES "^\"(.*)\"$")
            set(path "${CMAKE_MATCH_1}")
        endif()
        set(hash "-")
        if(EXISTS "${SOURCE}/${path}" AND NOT IS_DIRECTORY "${SOURCE}/${path}")
            file(SHA256 "${SOURCE}/${path}" hash)
        endif()
        list(APPEND lines "${entry} ${hash}")
    endforeach()
    list(SORT lines)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

zeph_source_tree_state(now)
if(MODE STREQUAL "record")
    file(WRITE "${STATE}" "${now}")
elseif(MODE STREQUAL "compare")
    if(NOT EXISTS "${STATE}")
        message(FATAL_ERROR "no recorded state in ${STATE}: the record step did not run")
    endif()
    file(READ "${STATE}" before)
    if(NOT before STREQUAL now)
        set(report "")
        foreach(line IN LISTS now)
            if(NOT line IN_LIST before)
                string(APPEND report "\n  changed or new during the run: ${line}")
            endif()
        endforeach()
        foreach(line IN LISTS before)
            if(NOT line IN_LIST now)
                string(APPEND report "\n  as it was before the run: ${line}")
            endif()
        endforeach()
        message(FATAL_ERROR "the test run changed the source tree (${watched}):${report}\n"
                            "A test must copy what it opens to a folder of its own first.")
    endif()
    message(STATUS "the source tree (${watched}) is as it was before the run")
else()
    message(FATAL_ERROR "MODE must be record or compare")
endif()
