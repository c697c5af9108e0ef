# Checks that no source of a library includes a header of a layer above it, and that the folders
# of the middle layer do not include each other in a cycle.
#
#   cmake -DROOT=<source tree> [-DLINKS=<build>/library-links.txt] -P cmake/LayerCheck.cmake
#
# The layers, lowest first:
#   - shared/ and platform/: shared/ sees only shared/ and JUCE's headers (the bridge plug-in
#     carries it); platform/ sees the lowest layer;
#   - live/, records/, messages/, plugins/, ara/, edit/, align/, panel/, ui/: the lowest layer and
#     each other, without cycles;
#   - app/, probe/, bridge-plugin/: the programs, which see everything below them.
# tests/, tools/ and bench/ may include anything and are not checked.
#
# With LINKS (written by orv_write_library_links) it also checks that each library links exactly
# the libraries of the folders it includes: none missing, none left over.
#
# An include names a header by its path from the tree's root ("live/DeviceLease.h") or from the
# including file's folder ("../live/DeviceLease.h", "engine/WarpMap.h"); either way its first folder
# says its layer. Ends with an error that lists every offending include and link.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "LayerCheck: pass -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(_lowest shared platform)
set(_middle live records messages plugins ara edit align panel ui)
set(_programs app probe bridge-plugin)

foreach(_folder IN LISTS _lowest)
    set(_rank_${_folder} 0)
endforeach()
foreach(_folder IN LISTS _middle)
    set(_rank_${_folder} 1)
endforeach()
foreach(_folder IN LISTS _programs)
    set(_rank_${_folder} 2)
endforeach()
set(_checked_folders ${_lowest} ${_middle} ${_programs})

set(_problems "")

# The first folder of the header an include line names, or empty when it is none of ours.
function(_included_folder file line out)
    set(${out} "" PARENT_SCOPE)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        return()
    endif()
    set(_header "${CMAKE_MATCH_1}")
    get_filename_component(_folder_of_file "${file}" DIRECTORY)
    if(_header MATCHES "^\\.\\.?/"
       OR (EXISTS "${_folder_of_file}/${_header}" AND NOT IS_DIRECTORY "${_folder_of_file}/${_header}"))
        get_filename_component(_path "${_folder_of_file}/${_header}" ABSOLUTE)
        file(RELATIVE_PATH _path "${ROOT}" "${_path}")
    else()
        set(_path "${_header}")
    endif()
    string(REGEX MATCH "^[^/]+" _top "${_path}")
    if(_path MATCHES "/" AND _top IN_LIST _checked_folders)
        set(${out} "${_top}" PARENT_SCOPE)
    endif()
endfunction()

foreach(_folder IN LISTS _checked_folders)
    if(NOT IS_DIRECTORY "${ROOT}/${_folder}")
        continue()
    endif()
    set(_uses_${_folder} "")
    set(_includes_${_folder} "")
    file(GLOB_RECURSE _files LIST_DIRECTORIES false
        "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.hpp" "${ROOT}/${_folder}/*.cpp"
        "${ROOT}/${_folder}/*.c" "${ROOT}/${_folder}/*.mm" "${ROOT}/${_folder}/*.inc")
    list(SORT _files)
    foreach(_file IN LISTS _files)
        file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
        file(RELATIVE_PATH _shown "${ROOT}" "${_file}")
        foreach(_line IN LISTS _lines)
            _included_folder("${_file}" "${_line}" _target)
            if(_target STREQUAL "" OR _target STREQUAL _folder)
                continue()
            endif()
            string(STRIP "${_line}" _line)
            if(NOT _target IN_LIST _includes_${_folder})
                list(APPEND _includes_${_folder} ${_target})
                set(_first_${_folder}_${_target} "${_shown}")
            endif()
            if(_folder STREQUAL "shared")
                list(APPEND _problems "${_shown}: ${_line}: shared/ sees only shared/ and JUCE's headers")
            elseif(_rank_${_target} GREATER _rank_${_folder})
                list(APPEND _problems "${_shown}: ${_line}: ${_folder}/ may not include ${_target}/, a layer above it")
            elseif(_rank_${_folder} EQUAL 1 AND _rank_${_target} EQUAL 1)
                if(NOT _target IN_LIST _uses_${_folder})
                    list(APPEND _uses_${_folder} ${_target})
                    set(_example_${_folder}_${_target} "${_shown}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# Cycles among the middle layer: a folder that reaches itself through the folders it includes.
foreach(_folder IN LISTS _middle)
    set(_reach_${_folder} ${_uses_${_folder}})
endforeach()
set(_changed TRUE)
while(_changed)
    set(_changed FALSE)
    foreach(_folder IN LISTS _middle)
        foreach(_next IN LISTS _reach_${_folder})
            foreach(_further IN LISTS _uses_${_next})
                if(NOT _further IN_LIST _reach_${_folder})
                    list(APPEND _reach_${_folder} ${_further})
                    set(_changed TRUE)
                endif()
            endforeach()
        endforeach()
    endforeach()
endwhile()
foreach(_folder IN LISTS _middle)
    if(NOT _folder IN_LIST _reach_${_folder})
        continue()
    endif()
    foreach(_next IN LISTS _uses_${_folder})
        if(_folder IN_LIST _reach_${_next})
            list(APPEND _problems
                "${_example_${_folder}_${_next}}: ${_folder}/ includes ${_next}/, which reaches ${_folder}/ again: a cycle in the middle layer")
        endif()
    endforeach()
endforeach()

# Links against includes: a library links the libraries of the folders it includes, and no other.
if(DEFINED LINKS)
    file(STRINGS "${LINKS}" _link_lines)
    foreach(_link_line IN LISTS _link_lines)
        if(NOT _link_line MATCHES "^([^:]+):(.*)$")
            continue()
        endif()
        set(_folder "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" _linked)
        separate_arguments(_linked UNIX_COMMAND "${_linked}")
        foreach(_target IN LISTS _includes_${_folder})
            if(NOT _target IN_LIST _linked)
                list(APPEND _problems
                    "${_first_${_folder}_${_target}}: ${_folder}/ includes ${_target}/, but orv_${_folder} does not link its library")
            endif()
        endforeach()
        foreach(_target IN LISTS _linked)
            if(NOT _target IN_LIST _includes_${_folder})
                list(APPEND _problems "${_folder}/CMakeLists.txt: orv_${_folder} links the library of ${_target}/, but includes nothing of it")
            endif()
        endforeach()
    endforeach()
endif()

if(_problems)
    list(LENGTH _problems _count)
    list(JOIN _problems "\n  " _text)
    message(FATAL_ERROR "LayerCheck: ${_count} include(s) or link(s) break the layers:\n  ${_text}")
endif()
message(STATUS "LayerCheck: every include keeps to its layer")
if(DEFINED LINKS)
    message(STATUS "LayerCheck: every library links exactly the libraries it includes")
endif()
