# Test and benchmark helpers shared by every area.
#
#   zeph_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TSAN])
#
# builds one GoogleTest executable and registers each of its tests with CTest. Every test runs with
# ZEPH_BACKEND=headless. TSAN marks an executable whose tests also run under ThreadSanitizer
# (`make check` builds the target tsan-tests in a second tree and runs the label "tsan").

find_package(GTest REQUIRED)
include(GoogleTest)

set_property(GLOBAL PROPERTY ZEPH_TSAN_TESTS "")

function(zeph_add_test name)
    cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(labels unit)
    if(T_TSAN)
        list(APPEND labels tsan)
        set_property(GLOBAL APPEND PROPERTY ZEPH_TSAN_TESTS ${name})
    endif()
    gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests splits a list-valued PROPERTIES entry into separate arguments, which
    # drops every label and variable after the first. So the labels and the environment are set by
    # a script that CTest runs after it has read the discovered tests.
    set(environment "ZEPH_BACKEND=headless;ZEPH_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script}
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${environment}\")\n"
        "endif()\n")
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
