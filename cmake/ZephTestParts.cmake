# Read by CTest when it reads the tests of a test program made of parts (zeph_test_part and
# zeph_add_test's PARTS, cmake/ZephTesting.cmake): registers each part's entries as a program of its
# own would have them, from the program's listing of its tests, which names the source each test is
# defined in.
#
# Set by the program's entries script before it includes this file:
#   exe, program          the built program and its target name
#   listing               where the program writes its listing (JSON)
#   parts                 the parts' names; for each part p:
#     part_<p>_files      its sources (absolute paths)
#     part_<p>_mode       all (one entry, p), suite (p.Suite) or test (p.Suite.Test)
#     part_<p>_alone      with suite or test: only these suites get entries, the others run in p
#     part_<p>_environment  variables of its own, after the program's
#   labels, environment, workdir, homes   as every entry of the program has them
#   build_root            the top of the build tree
#
# A test whose source is in no part runs in an entry named after the program, so that none is lost;
# a part that has no tests gets an entry that cannot run (a missing file it requires), so that a
# source whose tests were lost shows as a failure.

cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/ZephTestHomes.cmake)

# The variables that put an entry in its home and private runtime folder (made here), less those its
# environment `given` sets itself, into `out`.
function(zeph_part_home entry given out)
    string(REPLACE "/" "_" folder "${entry}")
    string(MD5 hash "${entry}")
    string(SUBSTRING "${hash}" 0 12 hash)
    set(home "${homes}/${folder}")
    set(runtime "${homes}/run/${hash}")
    file(MAKE_DIRECTORY "${home}" "${runtime}")
    file(CHMOD "${runtime}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    zeph_test_home_variables("${home}" "${runtime}" "${given}" result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# An entry `entry` of part `part` running the program with the test filter `filter`.
function(zeph_part_entry part entry filter)
    set(given ${environment} ${part_${part}_environment})
    zeph_part_home("${entry}" "${given}" home_variables)
    add_test("${entry}" "${exe}" "--gtest_filter=${filter}")
    set_tests_properties("${entry}" PROPERTIES LABELS "${labels}" ENVIRONMENT "${home_variables};${given}"
                         WORKING_DIRECTORY "${workdir}" FIXTURES_REQUIRED zeph_source_tree)
endfunction()

# The filter that selects the tests of `part` in `suite`: the whole suite where the part has all of
# its tests, else the part's tests by name.
function(zeph_part_suite_filter part suite out)
    list(LENGTH tests.${part}.${suite} mine)
    list(LENGTH all.${suite} all)
    if(mine EQUAL all)
        set(${out} "${suite}.*" PARENT_SCOPE)
    else()
        set(filter "")
        foreach(test IN LISTS tests.${part}.${suite})
            list(APPEND filter "${suite}.${test}")
        endforeach()
        list(JOIN filter ":" filter)
        set(${out} "${filter}" PARENT_SCOPE)
    endif()
endfunction()

foreach(part IN LISTS parts)
    foreach(file IN LISTS part_${part}_files)
        set("part_of_${file}" "${part}")
    endforeach()
    set(suites.${part} "")
endforeach()
set(program_part "${program}")
set(suites.${program_part} "")

set(listed OFF)
if(EXISTS "${exe}")
    file(REMOVE "${listing}")
    execute_process(COMMAND "${exe}" --gtest_list_tests "--gtest_output=json:${listing}"
                    OUTPUT_QUIET RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT EXISTS "${listing}")
        message(WARNING "${program} --gtest_list_tests failed (${result}): ${errors}")
    else()
        set(listed ON)
        file(READ "${listing}" json)
        # GoogleTest writes each / of a name or path as \/.
        string(REPLACE "\\/" "/" json "${json}")
        # The listing gives a suite's name, then each of its tests' name and source file: read as
        # those keys in order (far quicker than a JSON query per test), a name before a file is a
        # test's, any other a suite's (the first, the whole program's, has no tests).
        string(REGEX MATCHALL "\"(name|file)\": \"[^\"]*\"" keys "${json}")
        set(suite "")
        set(name "")
        foreach(key IN LISTS keys)
            string(REGEX MATCH "^\"(name|file)\": \"(.*)\"$" key "${key}")
            if(CMAKE_MATCH_1 STREQUAL "name")
                if(NOT name STREQUAL "")
                    set(suite "${name}")
                endif()
                set(name "${CMAKE_MATCH_2}")
                continue()
            endif()
            set(test "${name}")
            set(name "")
            # A source compiled alone may be named relative to where the compiler ran (compiler
            # caches rewrite absolute paths so that trees in other folders share their objects): the
            # top of the build tree for Ninja, the program's own folder for other generators.
            file(REAL_PATH "${CMAKE_MATCH_2}" file BASE_DIRECTORY "${build_root}")
            if(NOT DEFINED "part_of_${file}")
                file(REAL_PATH "${CMAKE_MATCH_2}" file BASE_DIRECTORY "${workdir}")
            endif()
            if(DEFINED "part_of_${file}")
                set(part "${part_of_${file}}")
            else()
                set(part "${program_part}")
            endif()
            list(APPEND all.${suite} "${test}")
            if(NOT DEFINED tests.${part}.${suite})
                set(tests.${part}.${suite} "")
                list(APPEND suites.${part} "${suite}")
            endif()
            list(APPEND tests.${part}.${suite} "${test}")
        endforeach()
    endif()
endif()

if(NOT listed)
    # Not built yet, or its listing failed: one entry per part, which fails as a missing program would.
    foreach(part IN LISTS parts)
        add_test("${part}" "${exe}")
        set_tests_properties("${part}" PROPERTIES LABELS "${labels}" REQUIRED_FILES "${listing}")
    endforeach()
    return()
endif()

foreach(part IN LISTS parts)
    if(NOT suites.${part})
        message(WARNING "${program}: no tests of part ${part} (${part_${part}_files})")
        add_test("${part}" "${exe}")
        set_tests_properties("${part}" PROPERTIES LABELS "${labels}"
                             REQUIRED_FILES "${exe}.has-no-tests-of-${part}")
        continue()
    endif()
    set(mode "${part_${part}_mode}")
    set(alone "${part_${part}_alone}")
    set(others "")
    foreach(suite IN LISTS suites.${part})
        zeph_part_suite_filter("${part}" "${suite}" filter)
        list(FIND alone "${suite}" at)
        if(mode STREQUAL "all" OR (alone AND at EQUAL -1))
            list(APPEND others "${filter}")
        elseif(mode STREQUAL "suite")
            zeph_part_entry("${part}" "${part}.${suite}" "${filter}")
        else()
            foreach(test IN LISTS tests.${part}.${suite})
                zeph_part_entry("${part}" "${part}.${suite}.${test}" "${suite}.${test}")
            endforeach()
        endif()
    endforeach()
    if(others)
        list(JOIN others ":" others)
        zeph_part_entry("${part}" "${part}" "${others}")
    endif()
endforeach()

# Tests of sources in no part.
if(suites.${program_part})
    set(others "")
    foreach(suite IN LISTS suites.${program_part})
        zeph_part_suite_filter("${program_part}" "${suite}" filter)
        list(APPEND others "${filter}")
    endforeach()
    list(JOIN others ":" others)
    zeph_part_entry("${program_part}" "${program}" "${others}")
endif()
