# Helpers that every folder's CMakeLists.txt uses, so that a folder only lists its own files.
#
#   orv_add_library(<name> <sources...>)      static library of one subsystem folder
#   orv_add_shared_code(<name> <sources...>)  position-independent code shared with the bridge plug-in
#   orv_add_test_suite(<name> <sources...>)   GoogleTest executable, discovered by CTest, its tests
#                                             labelled by tests/TestLabels.cmake
#   orv_label_tests(<tests...>)               the same labels for tests added with add_test
#   orv_add_deliverable(<target>)             put the built file into build/dist/ (and its
#                                             third-party parts into THIRD-PARTY-NOTICES.txt)
#   orv_use_googletest()                      make GTest::gtest and GTest::gmock available
#
# Layers are build rules: each library, program and test suite links exactly the libraries of ours
# whose headers it includes (target_link_libraries in its folder), and nothing includes a layer
# above it; the layer test (tests/layers) checks the includes, and the libraries' links against
# them (orv_write_library_links).
#
# Windows (the mingw cross-build, cmake/mingw-w64-x86_64.cmake): the programs link statically,
# GoogleTest is compiled from Debian's sources, and the tests run under wine through
# scripts/wine-run in the build folder's own wine prefix.

set(ORV_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
set(ORV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)

# Headers the build writes, included by their path in the tree ("shared/ProductVersion.h").
set(ORV_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
# Every program links JUCE (GPL-3) and, on Linux, the Rubber Band Library (GPL-2.0-or-later), so
# each is a work under the GPL version 3: the About window and page, the notices and COPYING say so.
set(ORV_COPYRIGHT_LINE "Copyright 2026 Orvantide.")
set(ORV_LICENCE_LINE "Free software under the GNU GPL version 3.")
set(ORV_PROGRAM_LICENCE /usr/share/common-licenses/GPL-3)
configure_file(${ORV_SOURCE_ROOT}/shared/ProductVersion.h.in
    ${ORV_GENERATED_INCLUDE_DIR}/shared/ProductVersion.h @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/BuildAddresses.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ThirdPartyNotices.cmake)

# Common settings of our own code (not of the bridge plug-in's shared part).
add_library(orv_base INTERFACE)
target_include_directories(orv_base INTERFACE ${ORV_SOURCE_ROOT} ${ORV_GENERATED_INCLUDE_DIR})
target_compile_features(orv_base INTERFACE cxx_std_20)
target_link_libraries(orv_base INTERFACE juce_static)
set(ORV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
# g++ 12's false -Wdangling-pointer from JUCE's ListenerList (clang, in the fuzz build, has no such warning).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND ORV_WARNING_FLAGS -Wno-dangling-pointer)
endif()
# Our code builds without a warning on both targets, so a new one fails the build (make test, CI).
# -DORV_WARNINGS_AS_ERRORS=OFF lets a newer compiler's extra warnings through while they are mended.
option(ORV_WARNINGS_AS_ERRORS "Fail the build of our own code on any compiler warning" ON)
if(ORV_WARNINGS_AS_ERRORS)
    list(APPEND ORV_WARNING_FLAGS -Werror)
endif()
target_compile_options(orv_base INTERFACE ${ORV_WARNING_FLAGS})

# What turns a path of the build machine into one the built programs can open: wine shows the
# build machine's root as drive Z:. Use it for paths compiled into tests ("${ORV_TARGET_PATH_PREFIX}${path}").
set(ORV_TARGET_PATH_PREFIX "")

if(CMAKE_CROSSCOMPILING AND WIN32)
    set(ORV_TARGET_PATH_PREFIX "Z:")

    # Every Windows program of the build, tests included, runs through this wrapper.
    set(ORV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(ORV_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
    file(CONFIGURE OUTPUT ${ORV_WINE_RUN} @ONLY CONTENT [[#!/bin/sh
export WINEPREFIX="${WINEPREFIX:-@ORV_WINEPREFIX@}"
exec "@ORV_SOURCE_ROOT@/scripts/wine-run" "$@"
]])
    file(CHMOD ${ORV_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORV_WINE_RUN})
endif()

# The JUCE headers our precompiled header pulls in.
set(ORV_PCH_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>)

# One precompiled header for all our libraries and one for the tests: a JUCE header image is
# about 300 MB, so one per target would fill the disk.
file(WRITE ${CMAKE_BINARY_DIR}/orv_pch.cpp "")
add_library(orv_pch STATIC ${CMAKE_BINARY_DIR}/orv_pch.cpp)
target_link_libraries(orv_pch PUBLIC orv_base)
target_precompile_headers(orv_pch PRIVATE ${ORV_PCH_HEADERS})

function(orv_add_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC orv_base)
    target_precompile_headers(${name} REUSE_FROM orv_pch)
endfunction()

# Code that the bridge plug-in carries too: position independent, sees JUCE's headers only and
# links no JUCE code, so that each final binary brings its own JUCE.
function(orv_add_shared_code name)
    add_library(${name} STATIC ${ARGN})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_include_directories(${name} PUBLIC ${ORV_SOURCE_ROOT} ${ORV_GENERATED_INCLUDE_DIR})
    foreach(_module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)
        target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:juce::${_module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:juce::${_module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_compile_definitions(${name} PRIVATE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        $<TARGET_PROPERTY:juce::juce_recommended_config_flags,INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${name} PRIVATE ${ORV_WARNING_FLAGS}
        $<TARGET_PROPERTY:juce::juce_recommended_config_flags,INTERFACE_COMPILE_OPTIONS>)
endfunction()

# Writes what the layer test compares with the includes: for each library of ours in the folders
# (orv_<folder> and the orv_<folder>_<part> libraries its folder defines), three lines
#   <library> folder: <folder>
#   <library> sources: <the sources in the tree, by their path from its root>
#   <library> links: <the libraries of ours it links itself>
function(orv_write_library_links file)
    set(_libraries "")
    foreach(_folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder} OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${_folder}/CMakeLists.txt)
            continue()
        endif()
        get_property(_defined DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_library IN LISTS _defined)
            if(NOT (_library STREQUAL "orv_${_folder}" OR _library MATCHES "^orv_${_folder}_"))
                continue()
            endif()
            get_target_property(_type ${_library} TYPE)
            if(_type MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$")
                list(APPEND _libraries ${_library})
                set(_folder_of_${_library} ${_folder})
            endif()
        endforeach()
    endforeach()

    set(_text "")
    foreach(_library IN LISTS _libraries)
        set(_folder ${_folder_of_${_library}})
        get_target_property(_sources ${_library} SOURCES)
        set(_in_tree "")
        foreach(_source IN LISTS _sources)
            if(_source MATCHES "^\\$<")
                continue()
            endif()
            if(NOT IS_ABSOLUTE "${_source}")
                set(_source "${CMAKE_SOURCE_DIR}/${_folder}/${_source}")
            endif()
            file(RELATIVE_PATH _relative "${CMAKE_SOURCE_DIR}" "${_source}")
            if(NOT _relative MATCHES "^\\.\\./" AND EXISTS "${_source}")
                list(APPEND _in_tree "${_relative}")
            endif()
        endforeach()
        get_target_property(_links ${_library} LINK_LIBRARIES)
        set(_ours "")
        foreach(_link IN LISTS _links)
            if(_link IN_LIST _libraries AND NOT _link STREQUAL _library AND NOT _link IN_LIST _ours)
                list(APPEND _ours ${_link})
            endif()
        endforeach()
        list(JOIN _in_tree " " _in_tree)
        list(JOIN _ours " " _ours)
        string(APPEND _text "${_library} folder: ${_folder}\n${_library} sources: ${_in_tree}\n"
            "${_library} links: ${_ours}\n")
    endforeach()
    file(WRITE ${file} "${_text}")
endfunction()

function(orv_add_deliverable target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_DIST_DIR})
    orv_note_linked_files(${target})
endfunction()

# Debian's GoogleTest libraries are native; the Windows build compiles its sources.
macro(orv_use_googletest)
    if(WIN32)
        set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endmacro()

function(orv_add_test_pch)
    file(WRITE ${CMAKE_BINARY_DIR}/orv_test_pch.cpp "")
    add_library(orv_test_pch STATIC ${CMAKE_BINARY_DIR}/orv_test_pch.cpp)
    target_link_libraries(orv_test_pch PUBLIC orv_test_support GTest::gtest GTest::gmock)
    target_precompile_headers(orv_test_pch PRIVATE ${ORV_PCH_HEADERS} <gtest/gtest.h>)
endfunction()

# The suite links the test support; its folder adds the libraries its tests use.
function(orv_add_test_suite name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE orv_test_support GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM orv_test_pch)
    # Under wine the test list is read when ctest starts (inside the wine session of
    # scripts/wine-session), so that building needs no wine.
    if(CMAKE_CROSSCOMPILING)
        set(_discovery_mode PRE_TEST)
    else()
        set(_discovery_mode POST_BUILD)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE ${_discovery_mode}
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 300
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # Once ctest has the suite's list, its tests get their labels (tests/TestLabels.cmake).
    set(_labels ${CMAKE_CURRENT_BINARY_DIR}/${name}-labels.cmake)
    file(WRITE ${_labels}
        "set(ORV_SUITE_TESTS \"\${${name}_TESTS}\")\ninclude(\"${ORV_SOURCE_ROOT}/tests/TestLabels.cmake\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels})
endfunction()

# The same labels for tests this folder added with add_test (named here).
function(orv_label_tests)
    set(ORV_SUITE_TESTS ${ARGN})
    include(${ORV_SOURCE_ROOT}/tests/TestLabels.cmake)
endfunction()
