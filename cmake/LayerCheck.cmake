# Checks that no source of a library includes a header of a layer above it, that the middle layer's
# libraries include each other only along the edges cmake/LayerEdges.cmake draws, and that the
# folders of the middle layer do not include each other in a cycle.
#
#   cmake -DROOT=<source tree> [-DLINKS=<build>/library-links.txt] [-DEDGES=<edges file>] -P cmake/LayerCheck.cmake
#
# The layers, lowest first:
#   - shared/, platform/ and threads/: shared/ sees only shared/ and JUCE's headers (the bridge
#     plug-in carries it); platform/ and threads/ see the lowest layer;
#   - live/, records/, messages/, plugins/, ara/, edit/, align/, panel/, ui/: the lowest layer and
#     each other along the drawn edges, without cycles;
#   - app/, probe/, bridge-plugin/: the programs, which see everything below them.
# tests/, tools/ and bench/ may include anything and are not checked.
#
# Every file belongs to one library. With LINKS (written by orv_write_library_links) the libraries
# are the build's own: a file belongs to the library that lists it, else to the one that lists a
# source of its name (LoopbackSocket.h to the library of LoopbackSocket_linux.cpp), else to its
# folder's main library (orv_<folder>); a header of no source of its own is part of whichever library
# of its folder includes it. Each library is then checked on its own: it links exactly
# the libraries whose headers it includes, none missing, none left over, and its includes across
# middle folders follow the edges drawn for it. Without LINKS each folder is one library,
# orv_<folder>, which may follow the edges drawn for any library of the folder.
#
# An include names a header by its path from the tree's root ("live/DeviceLease.h") or from the
# including file's folder ("../live/DeviceLease.h", "engine/WarpMap.h"); either way its first folder
# says its layer. Ends with an error that lists every offending include and link.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    message(FATAL_ERROR "LayerCheck: pass -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT DEFINED EDGES)
    set(EDGES "${CMAKE_CURRENT_LIST_DIR}/LayerEdges.cmake")
endif()

set(_lowest shared platform threads)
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

# The drawn edges: orv_layer_edge(<library> <library it may include> "<why>").
set(_edges "")
macro(orv_layer_edge from to why)
    list(APPEND _edges "${from}>${to}")
endmacro()
include("${EDGES}")

# The libraries of the build, and the owner of each of their sources.
set(_libraries "")
if(DEFINED LINKS)
    file(STRINGS "${LINKS}" _link_lines)
    foreach(_link_line IN LISTS _link_lines)
        if(NOT _link_line MATCHES "^([^ ]+) (folder|sources|links):(.*)$")
            continue()
        endif()
        set(_library "${CMAKE_MATCH_1}")
        set(_key "${CMAKE_MATCH_2}")
        string(STRIP "${CMAKE_MATCH_3}" _value)
        separate_arguments(_value UNIX_COMMAND "${_value}")
        if(NOT _library IN_LIST _libraries)
            list(APPEND _libraries ${_library})
            set(_links_of_${_library} "")
        endif()
        if(_key STREQUAL "folder")
            set(_folder_of_${_library} "${_value}")
            list(APPEND _libraries_of_${_value} ${_library})
        elseif(_key STREQUAL "links")
            set(_links_of_${_library} ${_value})
        else()
            foreach(_source IN LISTS _value)
                string(MAKE_C_IDENTIFIER "${_source}" _id)
                set(_owner_${_id} ${_library})
                string(REGEX REPLACE "(_linux|_windows)?\\.[^./]+$" "" _stem "${_source}")
                string(MAKE_C_IDENTIFIER "${_stem}" _id)
                if(NOT DEFINED _stem_owner_${_id})
                    set(_stem_owner_${_id} ${_library})
                endif()
            endforeach()
        endif()
    endforeach()
endif()

# The library a file of the tree belongs to (by its path from the root).
function(_library_of path out)
    string(MAKE_C_IDENTIFIER "${path}" _id)
    string(REGEX REPLACE "(_linux|_windows)?\\.[^./]+$" "" _stem "${path}")
    string(MAKE_C_IDENTIFIER "${_stem}" _stem_id)
    string(REGEX MATCH "^[^/]+" _top "${path}")
    if(DEFINED _owner_${_id})
        set(${out} ${_owner_${_id}} PARENT_SCOPE)
    elseif(DEFINED _stem_owner_${_stem_id})
        set(${out} ${_stem_owner_${_stem_id}} PARENT_SCOPE)
    else()
        set(${out} orv_${_top} PARENT_SCOPE)
    endif()
endfunction()

# Whether a file of the tree is listed by a library of the build, itself or through a source of its
# name; a header of no source of its own (WideText_windows.h) is not.
function(_has_own_library path out)
    string(MAKE_C_IDENTIFIER "${path}" _id)
    string(REGEX REPLACE "(_linux|_windows)?\\.[^./]+$" "" _stem "${path}")
    string(MAKE_C_IDENTIFIER "${_stem}" _stem_id)
    if(DEFINED _owner_${_id} OR DEFINED _stem_owner_${_stem_id})
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Whether a library (by name alone when the build's libraries are not known) may include another
# of another middle folder.
function(_edge_drawn from to out)
    set(${out} FALSE PARENT_SCOPE)
    if("${from}>${to}" IN_LIST _edges)
        set(${out} TRUE PARENT_SCOPE)
        return()
    endif()
    if(DEFINED LINKS)
        return()
    endif()
    foreach(_edge IN LISTS _edges)
        string(REPLACE ">" ";" _pair "${_edge}")
        list(GET _pair 0 _edge_from)
        list(GET _pair 1 _edge_to)
        if((_edge_from STREQUAL from OR _edge_from MATCHES "^${from}_")
           AND (_edge_to STREQUAL to OR _edge_to MATCHES "^${to}_"))
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# The header an include line names, by its path from the root, when it is one of ours.
function(_included_header file line out)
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
        set(${out} "${_path}" PARENT_SCOPE)
    endif()
endfunction()

set(_included_libraries "")
foreach(_folder IN LISTS _checked_folders)
    if(NOT IS_DIRECTORY "${ROOT}/${_folder}")
        continue()
    endif()
    set(_uses_${_folder} "")
    file(GLOB_RECURSE _files LIST_DIRECTORIES false
        "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.hpp" "${ROOT}/${_folder}/*.cpp"
        "${ROOT}/${_folder}/*.c" "${ROOT}/${_folder}/*.mm" "${ROOT}/${_folder}/*.inc")
    list(SORT _files)
    foreach(_file IN LISTS _files)
        file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
        file(RELATIVE_PATH _shown "${ROOT}" "${_file}")
        _library_of("${_shown}" _from)
        # A source for the other operating system is not built here: its links are the other build's.
        string(MAKE_C_IDENTIFIER "${_shown}" _id)
        set(_built_here TRUE)
        if(DEFINED LINKS AND _shown MATCHES "_(linux|windows)\\.[^./]+$" AND NOT DEFINED _owner_${_id})
            set(_built_here FALSE)
        endif()
        foreach(_line IN LISTS _lines)
            _included_header("${_file}" "${_line}" _header)
            if(_header STREQUAL "")
                continue()
            endif()
            string(REGEX MATCH "^[^/]+" _target "${_header}")
            _library_of("${_header}" _to)
            # A header of no source of its own carries no code to link: in its own folder it is part
            # of the library that includes it.
            if(DEFINED LINKS AND _target STREQUAL _folder)
                _has_own_library("${_header}" _owned)
                if(NOT _owned)
                    set(_to ${_from})
                endif()
            endif()
            string(STRIP "${_line}" _line)
            if(_built_here AND NOT _to STREQUAL _from)
                if(NOT _to IN_LIST _includes_${_from})
                    list(APPEND _includes_${_from} ${_to})
                    set(_first_${_from}_${_to} "${_shown}")
                endif()
                if(NOT _from IN_LIST _included_libraries)
                    list(APPEND _included_libraries ${_from})
                endif()
            endif()
            if(_target STREQUAL _folder)
                continue()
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
                _edge_drawn(${_from} ${_to} _drawn)
                if(NOT _drawn AND NOT "${_from}>${_to}" IN_LIST _undrawn)
                    list(APPEND _undrawn "${_from}>${_to}")
                    list(APPEND _problems
                        "${_shown}: ${_line}: ${_from} includes ${_to}, an edge of the middle layer that cmake/LayerEdges.cmake does not draw")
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

# Links against includes, library by library: a library links the libraries it includes, and no other.
if(DEFINED LINKS)
    foreach(_library IN LISTS _libraries)
        foreach(_target IN LISTS _includes_${_library})
            if(NOT _target IN_LIST _links_of_${_library})
                list(APPEND _problems
                    "${_first_${_library}_${_target}}: ${_library} includes a header of ${_target}, but does not link it")
            endif()
        endforeach()
        foreach(_target IN LISTS _links_of_${_library})
            if(NOT _target IN_LIST _includes_${_library})
                list(APPEND _problems
                    "${_folder_of_${_library}}/CMakeLists.txt: ${_library} links ${_target}, but includes nothing of it")
            endif()
        endforeach()
    endforeach()
endif()

if(_problems)
    list(LENGTH _problems _count)
    list(JOIN _problems "\n  " _text)
    message(FATAL_ERROR "LayerCheck: ${_count} include(s) or link(s) break the layers:\n  ${_text}")
endif()
message(STATUS "LayerCheck: every include keeps to its layer and to the drawn edges")
if(DEFINED LINKS)
    message(STATUS "LayerCheck: every library links exactly the libraries it includes")
endif()
