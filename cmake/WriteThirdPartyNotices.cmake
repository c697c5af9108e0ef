# Writes THIRD-PARTY-NOTICES.txt from what each deliverable really links (cmake -P; see
# cmake/ThirdPartyNotices.cmake). For each deliverable it reads the linker map (the objects on the
# link line and the archives that gave members) and the shared libraries or DLLs the program
# loads (objdump -p), and finds each file in cmake/ThirdPartyComponents.cmake. A file that is
# neither ours (built in this build folder), nor the system's, nor listed there stops the build.
#
# Inputs: DELIVERABLES, COMPONENTS, ORV_TARGET_WINDOWS, OBJDUMP, BINARY_DIR, DIST_NOTICES, VERSION,
# COPYRIGHT_LINE and PROGRAM_LICENCE (the GPL-3 text, copied as COPYING beside each notices file).
cmake_minimum_required(VERSION 3.25)

set(ORV_COMPONENT_COUNT 0)
function(orv_third_party name pattern licence)
    math(EXPR _index "${ORV_COMPONENT_COUNT}")
    set(ORV_COMPONENT_NAME_${_index} "${name}" PARENT_SCOPE)
    set(ORV_COMPONENT_PATTERN_${_index} "${pattern}" PARENT_SCOPE)
    set(ORV_COMPONENT_LICENCE_${_index} "${licence}" PARENT_SCOPE)
    math(EXPR _next "${ORV_COMPONENT_COUNT} + 1")
    set(ORV_COMPONENT_COUNT ${_next} PARENT_SCOPE)
endfunction()

include(${COMPONENTS})
include(${DELIVERABLES})

# The deliverables in the order of their names, the main program first.
set(_byName "")
foreach(_deliverable IN LISTS ORV_DELIVERABLES)
    list(APPEND _byName "${ORV_DELIVERABLE_NAME_${_deliverable}}\t${_deliverable}")
endforeach()
list(SORT _byName CASE INSENSITIVE)
list(TRANSFORM _byName REPLACE "^[^\t]*\t" "")
set(ORV_DELIVERABLES "${_byName}")

# What every program gets from the system it runs on, and is not carried by it.
if(ORV_TARGET_WINDOWS)
    # DLLs of Windows itself (names compared in lower case).
    set(_system_libraries
        advapi32 avrt bcrypt comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 imm32 iphlpapi kernel32
        msvcrt netapi32 ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 userenv uxtheme
        version winhttp wininet winmm ws2_32 wsock32)
    list(TRANSFORM _system_libraries APPEND ".dll")
    list(APPEND _system_libraries winspool.drv)
else()
    # The C library, the maths library, the dynamic loader and GCC's shared runtime of the system.
    set(_system_library_pattern "^(libc|libm|libmvec|libdl|librt|libpthread|libgcc_s|libstdc\\+\\+)\\.so\\.[0-9]+$|^ld-linux-x86-64\\.so\\.2$")
endif()

function(orv_component_of file out)
    set(_found -1)
    if(ORV_COMPONENT_COUNT GREATER 0)
        math(EXPR _last "${ORV_COMPONENT_COUNT} - 1")
        foreach(_index RANGE ${_last})
            if(file MATCHES "${ORV_COMPONENT_PATTERN_${_index}}")
                set(_found ${_index})
                break()
            endif()
        endforeach()
    endif()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

# What a deliverable's link took in, from its map: each object on the link line ("<path>") and
# each archive member that was used ("<archive path>|<member>"); paths made absolute.
function(orv_linked_files map out)
    if(NOT EXISTS "${map}")
        message(FATAL_ERROR "THIRD-PARTY-NOTICES: no linker map ${map}")
    endif()
    # An archive member's line starts with its archive's path (words joined by single blanks, as
    # "libOrvantide KIVO Bridge_SharedCode.a"); other lines of the map hold wider gaps.
    file(STRINGS "${map}" _lines REGEX "^LOAD |^[^ (]+( [^ (]+)*\\.a\\([^)]*\\)")
    set(_items "")
    foreach(_line IN LISTS _lines)
        set(_member "")
        if(_line MATCHES "^LOAD (.+\\.(o|obj|res))$")
            set(_file "${CMAKE_MATCH_1}")
        elseif(_line MATCHES "^([^ (]+( [^ (]+)*\\.a)\\(([^)]*)\\)")
            set(_file "${CMAKE_MATCH_1}")
            set(_member "${CMAKE_MATCH_3}")
        else()
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${_file}")
            set(_file "${BINARY_DIR}/${_file}")
        endif()
        cmake_path(NORMAL_PATH _file)
        if(_member STREQUAL "")
            list(APPEND _items "${_file}")
        else()
            list(APPEND _items "${_file}|${_member}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _items)
    set(${out} "${_items}" PARENT_SCOPE)
endfunction()

# The shared libraries (Linux) or DLLs (Windows) the program loads.
function(orv_loaded_libraries binary out)
    execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "THIRD-PARTY-NOTICES: ${OBJDUMP} -p could not read ${binary}")
    endif()
    string(REGEX MATCHALL "(NEEDED|DLL Name:) +[^\n]+" _entries "${_dump}")
    set(_libraries "")
    foreach(_entry IN LISTS _entries)
        string(REGEX REPLACE "^(NEEDED|DLL Name:) +" "" _library "${_entry}")
        string(STRIP "${_library}" _library)
        list(APPEND _libraries "${_library}")
    endforeach()
    set(${out} "${_libraries}" PARENT_SCOPE)
endfunction()

set(_problems "")
foreach(_deliverable IN LISTS ORV_DELIVERABLES)
    set(_name "${ORV_DELIVERABLE_NAME_${_deliverable}}")
    set(_carried_${_deliverable} "")
    set(_loaded_${_deliverable} "")

    # A file is matched by its path; a member of one of our own archives (the bridge compiles
    # JUCE into its own library) also by the member's name. Ours are the objects this build
    # compiled and the archives it made of them (liborv_*, and JUCE's "<plug-in>_SharedCode" of
    # the bridge); anything else that lies in the build folder (the Windows build's libraries
    # built from Debian's sources) needs its line too.
    orv_linked_files("${ORV_DELIVERABLE_MAP_${_deliverable}}" _items)
    foreach(_item IN LISTS _items)
        string(REPLACE "|" ";" _parts "${_item}")
        list(GET _parts 0 _file)
        orv_component_of("${_file}" _index)
        cmake_path(IS_PREFIX BINARY_DIR "${_file}" NORMALIZE _inBuild)
        cmake_path(GET _file FILENAME _fileName)
        set(_ours FALSE)
        if(_inBuild AND (_fileName MATCHES "^liborv_[A-Za-z0-9_]+\\.a$|_SharedCode\\.a$" OR NOT _fileName MATCHES "\\.a$"))
            set(_ours TRUE)
        endif()
        if(_index LESS 0 AND _ours AND _item MATCHES "\\|(.+)$")
            orv_component_of("${CMAKE_MATCH_1}" _index)
        endif()
        if(_index GREATER_EQUAL 0)
            list(APPEND _carried_${_deliverable} ${_index})
        elseif(NOT _ours)
            list(APPEND _problems "${_name} links ${_item}")
        endif()
    endforeach()

    orv_loaded_libraries("${ORV_DELIVERABLE_FILE_${_deliverable}}" _libraries)
    foreach(_library IN LISTS _libraries)
        orv_component_of("${_library}" _index)
        if(_index GREATER_EQUAL 0)
            list(APPEND _loaded_${_deliverable} ${_index})
            continue()
        endif()
        string(TOLOWER "${_library}" _lower)
        if(ORV_TARGET_WINDOWS AND _lower IN_LIST _system_libraries)
            continue()
        endif()
        if(NOT ORV_TARGET_WINDOWS AND _library MATCHES "${_system_library_pattern}")
            continue()
        endif()
        list(APPEND _problems "${_name} loads ${_library}")
    endforeach()

    list(REMOVE_DUPLICATES _carried_${_deliverable})
    list(REMOVE_DUPLICATES _loaded_${_deliverable})
    list(SORT _carried_${_deliverable} COMPARE NATURAL)
    list(SORT _loaded_${_deliverable} COMPARE NATURAL)
    foreach(_index IN LISTS _carried_${_deliverable})
        list(REMOVE_ITEM _loaded_${_deliverable} ${_index})
    endforeach()
endforeach()

if(_problems)
    list(JOIN _problems "\n  " _text)
    message(FATAL_ERROR "THIRD-PARTY-NOTICES: these linked files belong to no component:\n  ${_text}\n"
        "Give each library its line in cmake/ThirdPartyComponents.cmake (its name, a pattern of its "
        "files and its licence file), or, for a part of the system every program gets, the system list "
        "of cmake/WriteThirdPartyNotices.cmake.")
endif()

# The full texts of the common licences that the copyright files name by their Debian path.
function(orv_common_licences text out)
    string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" _paths "${text}")
    set(${out} "${_paths}" PARENT_SCOPE)
endfunction()

function(orv_write_notices file deliverables)
    set(_components "")
    foreach(_deliverable IN LISTS deliverables)
        list(APPEND _components ${_carried_${_deliverable}} ${_loaded_${_deliverable}})
    endforeach()
    list(REMOVE_DUPLICATES _components)
    list(SORT _components COMPARE NATURAL)

    set(_rule "================================================================================")
    set(_out "THIRD-PARTY NOTICES\n\n")
    string(APPEND _out
        "Orvantide ${VERSION}\n${COPYRIGHT_LINE}\n\n"
        "Orvantide is free software: you can redistribute it and/or modify it under the terms of the\n"
        "GNU General Public License version 3 as published by the Free Software Foundation. It is\n"
        "distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the\n"
        "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. The full text of the\n"
        "licence is in the file COPYING beside this one. Each program is a work under that licence\n"
        "because it links JUCE under that licence.\n\n")
    string(APPEND _out
        "Orvantide ${VERSION} is built with the software of others. This file names, for each program\n"
        "it describes, the third-party components the program carries (compiled or linked into it)\n"
        "and the libraries it loads from the system, then each component's copyright and licence\n"
        "terms as the Debian package the build used gives them, then the full texts of the common\n"
        "licences those terms refer to.\n\n")
    foreach(_deliverable IN LISTS deliverables)
        string(APPEND _out "${ORV_DELIVERABLE_NAME_${_deliverable}}\n")
        foreach(_index IN LISTS _carried_${_deliverable})
            string(APPEND _out "  carries: ${ORV_COMPONENT_NAME_${_index}}\n")
        endforeach()
        foreach(_index IN LISTS _loaded_${_deliverable})
            string(APPEND _out "  loads from the system: ${ORV_COMPONENT_NAME_${_index}}\n")
        endforeach()
        string(APPEND _out "\n")
    endforeach()

    set(_common "")
    foreach(_index IN LISTS _components)
        set(_licence "${ORV_COMPONENT_LICENCE_${_index}}")
        if(NOT EXISTS "${_licence}")
            message(FATAL_ERROR "THIRD-PARTY-NOTICES: the licence file ${_licence} of "
                "\"${ORV_COMPONENT_NAME_${_index}}\" is missing (install its Debian package)")
        endif()
        file(READ "${_licence}" _text)
        orv_common_licences("${_text}" _named)
        list(APPEND _common ${_named})
        string(APPEND _out "${_rule}\n${ORV_COMPONENT_NAME_${_index}}\n"
            "(from ${_licence})\n${_rule}\n\n${_text}\n")
    endforeach()

    # Each common licence once, by the file it really is (GPL is GPL-3, and so on).
    set(_seen "")
    foreach(_path IN LISTS _common)
        if(NOT EXISTS "${_path}")
            continue()
        endif()
        file(REAL_PATH "${_path}" _real)
        if(_real IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen "${_real}")
        cmake_path(GET _real FILENAME _licenceName)
        file(READ "${_real}" _text)
        set(_alias "")
        if(NOT _path STREQUAL "/usr/share/common-licenses/${_licenceName}")
            set(_alias ", also named ${_path}")
        endif()
        string(APPEND _out "${_rule}\nFull text of /usr/share/common-licenses/${_licenceName}${_alias}\n"
            "${_rule}\n\n${_text}\n")
    endforeach()

    file(WRITE "${file}.tmp" "${_out}")
    file(RENAME "${file}.tmp" "${file}")

    # The program's own licence, beside the notices that point to it.
    cmake_path(GET file PARENT_PATH _folder)
    file(COPY_FILE "${PROGRAM_LICENCE}" "${_folder}/COPYING.tmp")
    file(RENAME "${_folder}/COPYING.tmp" "${_folder}/COPYING")
endfunction()

if(NOT EXISTS "${PROGRAM_LICENCE}")
    message(FATAL_ERROR "THIRD-PARTY-NOTICES: the program's licence ${PROGRAM_LICENCE} is missing "
        "(Debian's base-files package has it)")
endif()

orv_write_notices("${DIST_NOTICES}" "${ORV_DELIVERABLES}")
foreach(_deliverable IN LISTS ORV_DELIVERABLES)
    set(_bundle "${ORV_DELIVERABLE_BUNDLE_${_deliverable}}")
    if(_bundle)
        file(MAKE_DIRECTORY "${_bundle}/Contents/Resources")
        orv_write_notices("${_bundle}/Contents/Resources/THIRD-PARTY-NOTICES.txt" "${_deliverable}")
    endif()
endforeach()
