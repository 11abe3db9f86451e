# Test and benchmark helpers shared by every area.
#
#   zeph_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TSAN] [BY_SUITE | EACH_TEST])
#
# builds one GoogleTest executable and registers it with CTest as one entry, named NAME, that runs all
# of its tests in one process: a sanitized process costs far more to start than most tests take to
# run. gtest's own output names each failing test ("[  FAILED  ] Suite.Test") and the test a crash
# happened in ("[ RUN      ] Suite.Test" just before the report); `ctest --output-on-failure` shows it.
#   BY_SUITE registers one entry per test suite instead (NAME.Suite, run with --gtest_filter=Suite.*),
#     for an executable long enough that one entry would hold up a parallel `ctest -j`.
#   EACH_TEST registers one entry per test (NAME.Suite.Test), each in a process of its own, for tests
#     whose set-up installs process-wide state that only one set-up per process keeps reachable, and
#     for an executable whose long tests sit in one suite.
# For both, the suites and tests are listed from the built executable when CTest starts, so a new or
# renamed test needs no change here.
# Every test runs with ZEPH_BACKEND=headless, labelled "unit". Every test of a folder that calls
# zeph_add_test (or zeph_watch_source_tree) requires the fixture zeph_source_tree, whose record and
# compare entries (zeph_add_source_tree_check) run before and after all of them: a run that changed
# the fixture data or resources in the source tree fails. TSAN marks an executable whose tests also
# run under ThreadSanitizer (`make check` builds the target tsan-tests in a second tree and runs the
# label "tsan").

find_package(GTest REQUIRED)

set_property(GLOBAL PROPERTY ZEPH_TSAN_TESTS "")

# Makes every test this folder registers (found when the folder's CMakeLists.txt is done) require
# the source-tree fixture.
function(zeph_watch_source_tree)
    get_property(watched DIRECTORY PROPERTY ZEPH_SOURCE_TREE_WATCHED)
    if(NOT watched)
        set_property(DIRECTORY PROPERTY ZEPH_SOURCE_TREE_WATCHED ON)
        cmake_language(DEFER CALL zeph_require_source_tree_fixture)
    endif()
endfunction()

function(zeph_require_source_tree_fixture)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        if(NOT test MATCHES "^source_tree\\.")
            set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED zeph_source_tree)
        endif()
    endforeach()
endfunction()

# The record entry before every test and the compare entry after all of them (cmake/ZephSourceTreeCheck.cmake).
function(zeph_add_source_tree_check)
    set(check -DSOURCE=${PROJECT_SOURCE_DIR} -DSTATE=${CMAKE_CURRENT_BINARY_DIR}/source_tree_state.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/ZephSourceTreeCheck.cmake)
    add_test(NAME source_tree.record COMMAND ${CMAKE_COMMAND} -DMODE=record ${check})
    add_test(NAME source_tree.unchanged COMMAND ${CMAKE_COMMAND} -DMODE=compare ${check})
    set_tests_properties(source_tree.record PROPERTIES LABELS unit FIXTURES_SETUP zeph_source_tree)
    set_tests_properties(source_tree.unchanged PROPERTIES LABELS unit FIXTURES_CLEANUP zeph_source_tree)
endfunction()

function(zeph_add_test name)
    cmake_parse_arguments(T "TSAN;BY_SUITE;EACH_TEST" "" "SOURCES;LIBS" ${ARGN})
    zeph_watch_source_tree()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(labels unit)
    if(T_TSAN)
        list(APPEND labels tsan)
        set_property(GLOBAL APPEND PROPERTY ZEPH_TSAN_TESTS ${name})
    endif()
    set(environment "ZEPH_BACKEND=headless;ZEPH_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
    if(NOT T_BY_SUITE AND NOT T_EACH_TEST)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
        return()
    endif()
    # When CTest reads the tests, a script lists the executable's suites and tests and registers an
    # entry for each. Before the executable is built it registers one entry, which then fails as not
    # found, as a missing test should.
    set(each_test OFF)
    if(T_EACH_TEST)
        set(each_test ON)
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake)
    # Quoted in the script, so that the lists stay one value each.
    set(properties "LABELS \"${labels}\" ENVIRONMENT \"${environment}\" WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" FIXTURES_REQUIRED zeph_source_tree")
    file(GENERATE OUTPUT ${script} CONTENT
"set(exe \"$<TARGET_FILE:${name}>\")
set(each_test ${each_test})
set(entries \"\")
if(EXISTS \"\${exe}\")
  execute_process(COMMAND \"\${exe}\" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(WARNING \"${name} --gtest_list_tests failed (\${result}): \${errors}\")
  endif()
  string(REPLACE \";\" \"\\\\;\" listing \"\${listing}\")
  string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column and ends in a dot, its tests' lines are indented;
    # either may end in a comment giving the type or value parameter.
    if(line MATCHES \"^([^ ]+)\\\\.(  #.*)?$\")
      set(suite \"\${CMAKE_MATCH_1}\")
      if(NOT each_test)
        list(APPEND entries \"\${suite}\")
      endif()
    elseif(each_test AND line MATCHES \"^  ([^ ]+)(  #.*)?$\")
      list(APPEND entries \"\${suite}.\${CMAKE_MATCH_1}\")
    endif()
  endforeach()
endif()
if(entries)
  foreach(entry IN LISTS entries)
    if(each_test)
      set(filter \"\${entry}\")
    else()
      set(filter \"\${entry}.*\")
    endif()
    add_test(\"${name}.\${entry}\" \"\${exe}\" \"--gtest_filter=\${filter}\")
    set_tests_properties(\"${name}.\${entry}\" PROPERTIES ${properties})
  endforeach()
else()
  add_test(\"${name}\" \"\${exe}\")
  set_tests_properties(\"${name}\" PROPERTIES ${properties})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

#   zeph_add_benchmark(NAME SOURCES a.cpp LIBS lib1)
function(zeph_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY ZEPH_BENCHMARK_TARGETS ${name})
endfunction()

#   zeph_add_fuzzer(NAME SOURCES a.cpp LIBS lib1)
# builds a libFuzzer target (LLVMFuzzerTestOneInput) when ZEPH_FUZZ is on, and nothing otherwise.
function(zeph_add_fuzzer name)
    if(NOT ZEPH_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

function(zeph_finish_tests)
    get_property(tsan GLOBAL PROPERTY ZEPH_TSAN_TESTS)
    add_custom_target(tsan-tests)
    if(tsan)
        add_dependencies(tsan-tests ${tsan})
    endif()
    get_property(benches GLOBAL PROPERTY ZEPH_BENCHMARK_TARGETS)
    add_custom_target(benchmarks)
    if(benches)
        add_dependencies(benchmarks ${benches})
    endif()
endfunction()
