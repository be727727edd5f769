include(GoogleTest)

# quorlane_add_gtest(<target> SOURCES ... LINK ... [NEEDS_DISPLAY])
# One GoogleTest executable registered with CTest. Tests that open windows get the "display"
# label; the test command runs the whole suite under a virtual X server.
function(quorlane_add_gtest target)
    cmake_parse_arguments(ARG "NEEDS_DISPLAY" "TIMEOUT" "SOURCES;LINK" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} quorlane_test_main quorlane_warnings)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(labels unit)
    if(ARG_NEEDS_DISPLAY)
        set(labels display)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# quorlane_add_benchmark(<target> SOURCES ... LINK ...)
function(quorlane_add_benchmark target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} quorlane_bench_main quorlane_warnings)
endfunction()
