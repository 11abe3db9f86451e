# Run by CTest before the other tests (cmake -P): empties every test's home folder under HOMES, so that
# no test reads what an earlier run left there, and makes each home's runtime folder again, private
# as the XDG rules want it.
#
#   cmake -DHOMES=<build tree>/test-home -P ZephClearTestHomes.cmake

cmake_minimum_required(VERSION 3.20)

file(GLOB homes LIST_DIRECTORIES true "${HOMES}/*")
foreach(home IN LISTS homes)
    if(IS_DIRECTORY "${home}")
        file(GLOB contents LIST_DIRECTORIES true "${home}/*" "${home}/.*")
        if(contents)
            file(REMOVE_RECURSE ${contents})
        endif()
        file(MAKE_DIRECTORY "${home}/runtime")
        file(CHMOD "${home}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
endforeach()
