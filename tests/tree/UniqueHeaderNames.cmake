# Fails when two headers anywhere in the project's own sources share a file name. Includes are
# flat (every folder of a target is on its include path), so two headers of one name resolve
# only by the order of the include paths: a silent way to compile against the wrong one.
#
# Usage: cmake -DROOT=<project folder> -P UniqueHeaderNames.cmake

if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()

set(searched products shared tests bench)
set(headers)
foreach(folder IN LISTS searched)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${ROOT}"
         "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.hh")
    list(APPEND headers ${found})
endforeach()

list(LENGTH headers count)
if(count EQUAL 0)
    message(FATAL_ERROR "no headers found under ${ROOT}")
endif()

set(names)
set(clashes "")
foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    string(TOLOWER "${name}" key)
    string(MAKE_C_IDENTIFIER "${key}" key)
    if(DEFINED seen_${key})
        string(APPEND clashes "\n  ${name}: ${seen_${key}} and ${header}")
    else()
        set(seen_${key} "${header}")
    endif()
endforeach()

if(NOT clashes STREQUAL "")
    message(FATAL_ERROR "headers that share a file name:${clashes}")
endif()

message(STATUS "${count} headers, every file name unique")
