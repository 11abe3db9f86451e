# Run by CTest (cmake -P) for a fuzz target's short run in the sanitizer build: the seeder writes the
# seeds into a fresh corpus folder, then the target takes them and random mutations of them.
#
#   cmake -DSEEDER=<program> -DTARGET=<fuzz target> -DCORPUS=<folder> -DSECONDS=<n> -P ZephFuzzCheck.cmake

cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${CORPUS}")
file(MAKE_DIRECTORY "${CORPUS}")
execute_process(COMMAND "${SEEDER}" "${CORPUS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the seeds were not written (${result})")
endif()
execute_process(COMMAND "${TARGET}" "${CORPUS}" "${SECONDS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzz target failed (${result}): see its report above")
endif()
