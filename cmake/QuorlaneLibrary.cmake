# quorlane_add_library(<target> LINK ...)
# A library made of the sources in the calling folder. Sources are globbed so that adding a unit
# is adding its header/source pair; a folder that so far holds only headers is an interface
# library.
function(quorlane_add_library target)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_LINK} PRIVATE quorlane_warnings)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_LINK})
    endif()
endfunction()
