# Run by CTest before the other tests (cmake -P): empties every test's home folder under HOMES and
# every runtime folder under HOMES/run, so that no test reads what an earlier run left there; the
# runtime folders stay private, as the XDG rules want them.
#
#   cmake -DHOMES=<build tree>/test-home -P ZephClearTestHomes.cmake

cmake_minimum_required(VERSION 3.20)

file(GLOB homes LIST_DIRECTORIES true "${HOMES}/*")
file(GLOB runtimes LIST_DIRECTORIES true "${HOMES}/run/*")
list(REMOVE_ITEM homes "${HOMES}/run")
foreach(folder IN LISTS homes runtimes)
    if(IS_DIRECTORY "${folder}")
        file(GLOB contents LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
        if(contents)
            file(REMOVE_RECURSE ${contents})
        endif()
    endif()
endforeach()
foreach(folder IN LISTS runtimes)
    file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
