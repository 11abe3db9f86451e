# Test and benchmark helpers shared by every area.
#
#   zeph_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TSAN] [BY_SUITE | EACH_TEST])
#   zeph_add_test(NAME PARTS part1 part2 ... [SOURCES ...] LIBS lib1 lib2 [TSAN] [PART_BATCHES])   (zeph_test_part below)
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
#   ALONE Suite1 Suite2 ..., with BY_SUITE or EACH_TEST, gives only the named suites (the long ones) an
#     entry each, or their tests one each, and runs all the other suites in one more entry, NAME: each
#     entry is a process whose start and leak check cost up to a CPU-second and more under the
#     sanitizers, longer than most suites take to run. Not for tests that need a process of their own.
# For both, the suites and tests are listed from the built executable when CTest starts, so a new or
# renamed test needs no change here.
# Every test runs with ZEPH_BACKEND=headless, labelled "unit". Every test of a folder that calls
# zeph_add_test (or zeph_watch_source_tree) requires the fixture zeph_source_tree, whose record and
# compare entries (zeph_add_source_tree_check) run before and after all of them: a run that changed
# the fixture data or resources in the source tree fails. TSAN marks an executable whose tests also
# run under ThreadSanitizer (`make check` builds the target tsan-tests in a second tree and runs the
# label "tsan").
# Every test of such a folder also runs in a home of its own, test-home/<test name> in the build tree:
# HOME and the XDG configuration, cache, data and state folders point into it, XDG_RUNTIME_DIR to a
# private folder of its own under test-home/run, and the plug-in paths (VST_PATH, LV2_PATH) name an
# empty folder, so that no test reads what the developer's account, an earlier run or another test
# left (preferences, scan caches, a running editor's hand-off socket) and none scans the machine's
# installed plug-ins unless it asks for them. A variable the test's own environment gives keeps that
# value: a test that needs the installed plug-ins names their folders (ENVIRONMENT adds variables to
# an executable's entries). The entry test_homes.clear empties every home before the others run.

find_package(GTest REQUIRED)

set_property(GLOBAL PROPERTY ZEPH_TSAN_TESTS "")
set_property(GLOBAL PROPERTY ZEPH_TEST_PART_PROGRAMS "")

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
        if(NOT test MATCHES "^(source_tree|test_homes)\\.")
            set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED zeph_source_tree)
            get_test_property(${test} ENVIRONMENT environment)
            if(NOT environment)
                set(environment "")
            endif()
            zeph_test_home_environment("${test}" "${environment}" home)
            set_property(TEST ${test} PROPERTY ENVIRONMENT ${home} ${environment})
        endif()
    endforeach()
endfunction()

# The tests' homes, one per test, emptied before every run.
set(ZEPH_TEST_HOMES ${CMAKE_BINARY_DIR}/test-home)
# The folders Debian's packages install LV2 plug-ins in, for the tests that use the installed ones.
set(ZEPH_INSTALLED_LV2_PATH "/usr/lib/lv2:/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/lv2")
# The leak checker's options for every test program: the suppressions of tests/lsan.supp, and the
# blocks of thread-local storage that modules loaded at run time get left out of the runtime's own
# records. Clang's runtime up to 16 reads a block that starts 16 bytes into a page as one an old C
# library put a header before, giving its bounds; under the sanitizer's heap those 16 bytes are the
# allocation's header, and the check at exit then scans from an address made of them and its tracer
# crashes ("Tracer caught signal 11"), after every test passed, one run in some hundreds of a program
# that loads a plug-in. The check still finds those blocks through the C library's table of each
# thread's blocks (tests/tools/leak_check_exit_test.cpp puts a block there).
set(ZEPH_TEST_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0")

include(${CMAKE_CURRENT_LIST_DIR}/ZephTestHomes.cmake)

# The same for the test named `name`, whose home and private runtime folder it makes. The runtime
# folder is named by a hash of the test's name, so that a socket's path in it stays within the 107
# bytes a socket address holds.
function(zeph_test_home_environment name given out)
    string(REPLACE "/" "_" folder "${name}") # a parameterised test's name holds slashes
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 12 hash)
    set(home ${ZEPH_TEST_HOMES}/${folder})
    set(runtime ${ZEPH_TEST_HOMES}/run/${hash})
    zeph_test_home_variables(${home} ${runtime} "${given}" result)
    file(MAKE_DIRECTORY ${home} ${runtime})
    file(CHMOD ${runtime} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The record entry before every test and the compare entry after all of them (cmake/ZephSourceTreeCheck.cmake).
function(zeph_add_source_tree_check)
    set(check -DSOURCE=${PROJECT_SOURCE_DIR} -DSTATE=${CMAKE_CURRENT_BINARY_DIR}/source_tree_state.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/ZephSourceTreeCheck.cmake)
    add_test(NAME source_tree.record COMMAND ${CMAKE_COMMAND} -DMODE=record ${check})
    add_test(NAME source_tree.unchanged COMMAND ${CMAKE_COMMAND} -DMODE=compare ${check})
    set_tests_properties(source_tree.record PROPERTIES LABELS unit FIXTURES_SETUP zeph_source_tree)
    set_tests_properties(source_tree.unchanged PROPERTIES LABELS unit FIXTURES_CLEANUP zeph_source_tree)
    add_test(NAME test_homes.clear COMMAND ${CMAKE_COMMAND} -DHOMES=${ZEPH_TEST_HOMES}
             -P ${PROJECT_SOURCE_DIR}/cmake/ZephClearTestHomes.cmake)
    set_tests_properties(test_homes.clear PROPERTIES LABELS unit FIXTURES_SETUP zeph_source_tree)
endfunction()

# The test sources' precompiled header (tests/support/test_pch.h), made once by the target
# zeph_test_pch and reused by every test executable: GoogleTest and the common standard headers took
# over half of a test source's compile time. The owner is a test executable like the others, with the
# same options and no definitions but GoogleTest's own, so that its header is valid for every test
# source (a definition the header was made with must be made the same way wherever it is used).
option(ZEPH_TEST_PCH "Precompile the headers every test source includes" ON)
function(zeph_use_test_pch target)
    if(NOT ZEPH_TEST_PCH)
        return()
    endif()
    if(NOT TARGET zeph_test_pch)
        add_executable(zeph_test_pch ${PROJECT_SOURCE_DIR}/tests/support/test_pch_main.cpp)
        target_link_libraries(zeph_test_pch PRIVATE GTest::gtest)
        target_precompile_headers(zeph_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
    endif()
    target_precompile_headers(${target} REUSE_FROM zeph_test_pch)
endfunction()

# The programs of the calling folder whose sources include live_check.h, and that make or reuse no
# precompiled header of their own, reuse the live checks' (zeph_live_check_pch, tests/editor): every
# such source includes that header first, so the header it is given before its first line is one it
# asked for.
function(zeph_use_live_check_pch)
    if(NOT ZEPH_TEST_PCH OR NOT TARGET zeph_live_check_pch)
        return()
    endif()
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(NOT type STREQUAL "EXECUTABLE" OR own OR reused OR target STREQUAL "zeph_live_check_pch")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            if(path MATCHES "\\.cpp$" AND EXISTS ${path})
                file(STRINGS ${path} includes REGEX "^#include \"(tests/editor/)?live_check\\.h\"")
                if(includes)
                    target_precompile_headers(${target} REUSE_FROM zeph_live_check_pch)
                    break()
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()

# Support sources that many test programs take, compiled once as object libraries: the audio
# thread's probe (tests/support/realtime_probe.cpp) and the fuzz targets' replay driver.
function(zeph_shared_test_objects target)
    if(NOT TARGET ${target})
        add_library(${target} OBJECT ${ARGN})
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
endfunction()

#   zeph_test_part(NAME SOURCES a.cpp b.cpp [BY_SUITE | EACH_TEST] [ALONE Suite1 ...] [ENVIRONMENT ...])
# declares a part of a test program: tests that could be a program of their own but link the same
# libraries as others, with the same main, so that they share one program (every program is a link
# of tens of megabytes under the sanitizers, and the sources of one program compile in batches).
# zeph_add_test(PROGRAM PARTS part1 part2 ... LIBS ...) builds the program from its parts' sources,
# and each part gets the CTest entries a program of the part's name would: NAME, or NAME.Suite with
# BY_SUITE, or NAME.Suite.Test with EACH_TEST (ALONE as for a program), each running only the part's
# own tests (the program's listing names the source of each test: cmake/ZephTestParts.cmake).
# A part's sources keep file-local names apart from the other parts' (or are listed in
# ZEPH_UNITY_TEST_ALONE), and define no function or class of the same name as another's
# (tools/check_test_odr checks a built program). With PART_BATCHES each part's sources are compiled
# in one batch of their own, never beside another part's: a file-local name of one part can then
# neither clash with nor hide a name another part's source takes from a header.
function(zeph_test_part name)
    cmake_parse_arguments(P "BY_SUITE;EACH_TEST" "" "SOURCES;ALONE;ENVIRONMENT" ${ARGN})
    set(files "")
    foreach(source IN LISTS P_SOURCES)
        get_filename_component(path ${source} REALPATH BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND files ${path})
    endforeach()
    set(mode all)
    if(P_BY_SUITE)
        set(mode suite)
    elseif(P_EACH_TEST)
        set(mode test)
    endif()
    set_property(GLOBAL PROPERTY ZEPH_TEST_PART_SOURCES_${name} ${files})
    set_property(GLOBAL PROPERTY ZEPH_TEST_PART_MODE_${name} ${mode})
    set_property(GLOBAL PROPERTY ZEPH_TEST_PART_ALONE_${name} "${P_ALONE}")
    set_property(GLOBAL PROPERTY ZEPH_TEST_PART_ENVIRONMENT_${name} "${P_ENVIRONMENT}")
endfunction()

function(zeph_add_test name)
    cmake_parse_arguments(T "TSAN;BY_SUITE;EACH_TEST;PART_BATCHES" "" "SOURCES;LIBS;ENVIRONMENT;ALONE;PARTS" ${ARGN})
    zeph_watch_source_tree()
    foreach(part IN LISTS T_PARTS)
        get_property(part_sources GLOBAL PROPERTY ZEPH_TEST_PART_SOURCES_${part})
        if(NOT part_sources)
            message(FATAL_ERROR "zeph_add_test(${name}): no part ${part} (zeph_test_part)")
        endif()
        list(APPEND T_SOURCES ${part_sources})
    endforeach()
    if(T_PARTS)
        set_property(GLOBAL APPEND PROPERTY ZEPH_TEST_PART_PROGRAMS ${name})
    endif()
    set(sources "")
    set(probe OFF)
    foreach(source IN LISTS T_SOURCES)
        if(source STREQUAL "${PROJECT_SOURCE_DIR}/tests/support/realtime_probe.cpp")
            set(probe ON)
        else()
            list(APPEND sources ${source})
        endif()
    endforeach()
    add_executable(${name} ${sources})
    # With the libraries compiled in batches, a test program's sources are too: its sources share the
    # project headers they include and the inline and template code those make, which each source
    # would otherwise parse and compile again (ZEPH_UNITY_TEST_ALONE in tests/CMakeLists.txt keeps a
    # source whose file-local names clash with another's of the same program out of the batches).
    if(ZEPH_UNITY_LIBS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # GCC takes a source the batch includes for a header, and warns that a test class deriving from
        # a fixture in an unnamed namespace could differ between the translation units including it.
        # Each source is included by one batch only, so the warning is a false alarm in these programs;
        # a build that compiles each source alone keeps it.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
        foreach(source IN LISTS sources)
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
            if(path IN_LIST ZEPH_UNITY_TEST_ALONE)
                set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        # PART_BATCHES: each part's sources make one batch of their own, as they did while the part was
        # a program (of at most eight sources) of its own, so that no source sees another part's
        # file-local names; a source named outside the parts is compiled alone.
        if(T_PART_BATCHES)
            set_target_properties(${name} PROPERTIES UNITY_BUILD_MODE GROUP)
            foreach(part IN LISTS T_PARTS)
                get_property(part_sources GLOBAL PROPERTY ZEPH_TEST_PART_SOURCES_${part})
                list(LENGTH part_sources count)
                if(count GREATER 8)
                    message(FATAL_ERROR "zeph_add_test(${name}): PART_BATCHES takes parts of at most eight sources (${part})")
                endif()
                set_source_files_properties(${part_sources} PROPERTIES UNITY_GROUP ${part})
            endforeach()
        endif()
    endif()
    if(probe)
        zeph_shared_test_objects(zeph_test_realtime_probe ${PROJECT_SOURCE_DIR}/tests/support/realtime_probe.cpp)
        # The probe stands in for the C library's malloc and lock calls, which the C library declares as
        # throwing nothing; JACK cancels a client's thread asynchronously when it does not stop in time,
        # and that cancellation unwinds through whichever call the thread is in. Compiled without
        # exceptions, the probe's functions have no handler that would turn that unwinding into
        # std::terminate: it passes through them as through the C library's own.
        target_compile_options(zeph_test_realtime_probe PRIVATE -fno-exceptions)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:zeph_test_realtime_probe>)
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
    endif()
    zeph_use_test_pch(${name})
    # A test of the whole editor runs from a main that wires the editor's layers together first.
    if("zeph_editor" IN_LIST T_LIBS)
        set(main zeph_editor_test_main)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
    set(labels unit)
    if(T_TSAN)
        list(APPEND labels tsan)
        set_property(GLOBAL APPEND PROPERTY ZEPH_TSAN_TESTS ${name})
    endif()
    set(environment "ZEPH_BACKEND=headless;ZEPH_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp"
                            "LSAN_OPTIONS=${ZEPH_TEST_LSAN_OPTIONS}")
    list(APPEND environment ${T_ENVIRONMENT})
    if(T_PARTS)
        zeph_add_test_parts(${name} "${labels}" "${environment}" "${T_PARTS}")
        return()
    endif()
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
    # Each entry's home is named after the entry, and made when CTest reads the entries.
    zeph_test_home_variables("\${home}" "\${runtime}" "${environment}" home_variables)
    set(properties "LABELS \"${labels}\" ENVIRONMENT \"${home_variables};${environment}\" WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" FIXTURES_REQUIRED zeph_source_tree")
    file(GENERATE OUTPUT ${script} CONTENT
"set(exe \"$<TARGET_FILE:${name}>\")
macro(zeph_make_home entry)
  string(REPLACE \"/\" \"_\" folder \"\${entry}\")
  string(MD5 hash \"\${entry}\")
  string(SUBSTRING \"\${hash}\" 0 12 hash)
  set(home \"${ZEPH_TEST_HOMES}/\${folder}\")
  set(runtime \"${ZEPH_TEST_HOMES}/run/\${hash}\")
  file(MAKE_DIRECTORY \"\${home}\" \"\${runtime}\")
  file(CHMOD \"\${runtime}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endmacro()
set(each_test ${each_test})
set(alone \"${T_ALONE}\")
set(entries \"\")
set(apart \"\")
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
      # Whether the suite's tests get entries (a CTest script knows no IN_LIST).
      list(FIND alone \"\${suite}\" at)
      set(own OFF)
      if(NOT alone OR at GREATER -1)
        set(own ON)
      endif()
      if(own)
        if(NOT each_test)
          list(APPEND entries \"\${suite}\")
        endif()
        list(APPEND apart \"\${suite}\")
      endif()
    elseif(each_test AND own AND line MATCHES \"^  ([^ ]+)(  #.*)?$\")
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
    zeph_make_home(\"${name}.\${entry}\")
    set_tests_properties(\"${name}.\${entry}\" PROPERTIES ${properties})
  endforeach()
endif()
if(entries AND alone)
  # The suites not named alone, in one entry.
  list(JOIN apart \".*:\" others)
  add_test(\"${name}\" \"\${exe}\" \"--gtest_filter=-\${others}.*\")
  zeph_make_home(\"${name}\")
  set_tests_properties(\"${name}\" PROPERTIES ${properties})
elseif(NOT entries)
  add_test(\"${name}\" \"\${exe}\")
  zeph_make_home(\"${name}\")
  set_tests_properties(\"${name}\" PROPERTIES ${properties})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The entries of a program made of parts: a script that CTest reads sets the program's parts and
# properties and includes cmake/ZephTestParts.cmake, which lists the program's tests.
function(zeph_add_test_parts name labels environment parts)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake)
    set(content "set(exe \"$<TARGET_FILE:${name}>\")
set(program \"${name}\")
set(listing \"${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.json\")
set(parts \"${parts}\")
set(labels \"${labels}\")
set(environment \"${environment}\")
set(workdir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(build_root \"${CMAKE_BINARY_DIR}\")
set(homes \"${ZEPH_TEST_HOMES}\")
")
    foreach(part IN LISTS parts)
        foreach(property SOURCES MODE ALONE ENVIRONMENT)
            get_property(value GLOBAL PROPERTY ZEPH_TEST_PART_${property}_${part})
            string(TOLOWER ${property} variable)
            if(property STREQUAL "SOURCES")
                set(variable files)
            endif()
            string(APPEND content "set(part_${part}_${variable} \"${value}\")\n")
        endforeach()
    endforeach()
    string(APPEND content "include(\"${PROJECT_SOURCE_DIR}/cmake/ZephTestParts.cmake\")\n")
    file(GENERATE OUTPUT ${script} CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

#   zeph_add_benchmark(NAME SOURCES a.cpp LIBS lib1)
function(zeph_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${B_SOURCES})
    # A benchmark of the whole editor runs from a main that wires the editor's layers together first.
    if("zeph_editor" IN_LIST B_LIBS)
        set(main zeph_editor_bench_main)
    else()
        set(main benchmark::benchmark_main)
    endif()
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark ${main})
    set_property(GLOBAL APPEND PROPERTY ZEPH_BENCHMARK_TARGETS ${name})
endfunction()

#   zeph_add_fuzzer(NAME SOURCES a.cpp LIBS lib1 SEEDER write_seeds)
# builds a fuzz target (LLVMFuzzerTestOneInput) whose seeds the program SEEDER writes into the folder
# it is given. With ZEPH_FUZZ on it is a libFuzzer target (tools/fuzz runs it). Otherwise it is built
# with a driver of its own (tests/support/fuzz_replay_main.cpp) and registered as the test
# fuzz.NAME: the seeds, then random mutations of them for ZEPH_FUZZ_CHECK_SECONDS, through the
# sanitizers of the build.
set(ZEPH_FUZZ_CHECK_SECONDS 15 CACHE STRING "How long each fuzz target's test mutates its seeds")
function(zeph_add_fuzzer name)
    cmake_parse_arguments(F "" "SEEDER" "SOURCES;LIBS" ${ARGN})
    if(ZEPH_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_link_libraries(${name} PRIVATE ${F_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        return()
    endif()
    zeph_shared_test_objects(zeph_fuzz_replay_main ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    add_executable(${name} ${F_SOURCES} $<TARGET_OBJECTS:zeph_fuzz_replay_main>)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_COMMAND} -DSEEDER=$<TARGET_FILE:${F_SEEDER}> -DTARGET=$<TARGET_FILE:${name}>
                     -DCORPUS=${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name} -DSECONDS=${ZEPH_FUZZ_CHECK_SECONDS}
                     -P ${PROJECT_SOURCE_DIR}/cmake/ZephFuzzCheck.cmake)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS unit
                         ENVIRONMENT "ZEPH_BACKEND=headless;ZEPH_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;LSAN_OPTIONS=${ZEPH_TEST_LSAN_OPTIONS}")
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
