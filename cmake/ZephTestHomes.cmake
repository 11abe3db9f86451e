# The environment that puts a test in a home of its own (cmake/ZephTesting.cmake): read when the
# project is configured and, for the entries of test programs made of parts, when CTest reads them
# (cmake/ZephTestParts.cmake).

# The variables that put a test in the home folder `home` and the runtime folder `runtime`, less those
# that the test's environment `given` sets already, into `out`.
function(zeph_test_home_variables home runtime given out)
    set(variables HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_CACHE_HOME=${home}/.cache
                  XDG_DATA_HOME=${home}/.local/share XDG_STATE_HOME=${home}/.local/state
                  XDG_RUNTIME_DIR=${runtime} VST_PATH=${home}/no-plug-ins LV2_PATH=${home}/no-plug-ins)
    set(result "")
    foreach(variable IN LISTS variables)
        string(REGEX MATCH "^[A-Z0-9_]+=" key "${variable}")
        string(FIND ";${given}" ";${key}" at)
        if(at EQUAL -1)
            list(APPEND result "${variable}")
        endif()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()
