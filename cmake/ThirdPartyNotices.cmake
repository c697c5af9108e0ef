# THIRD-PARTY-NOTICES.txt, made by the build from what each deliverable really links:
#
#   orv_note_linked_files(<target> [NAME <name>] [BUNDLE <folder>])  a deliverable: its link writes a map
#   orv_write_third_party_notices()                           after every folder: the notices target
#
# Every deliverable's link writes a linker map. After the links, cmake/WriteThirdPartyNotices.cmake
# reads each map (the archives that gave members, the objects) and the shared libraries or DLLs the
# program loads, finds each in cmake/ThirdPartyComponents.cmake, stops the build on one that is
# neither ours, nor the system's, nor listed there, and writes the notices: into dist/ beside the
# programs, and into each bundle's Contents/Resources for what that bundle carries, each with the
# program's own licence (the GPL-3 text) beside it as COPYING.

set(ORV_THIRD_PARTY_DIR ${CMAKE_BINARY_DIR}/third-party)
file(MAKE_DIRECTORY ${ORV_THIRD_PARTY_DIR})

function(orv_note_linked_files target)
    cmake_parse_arguments(PARSE_ARGV 1 _notice "" "NAME;BUNDLE" "")
    if(NOT _notice_NAME)
        set(_notice_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
    endif()
    target_link_options(${target} PRIVATE "LINKER:-Map=${ORV_THIRD_PARTY_DIR}/${target}.map")
    set_property(GLOBAL APPEND PROPERTY ORV_NOTICE_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY ORV_NOTICE_NAME "${_notice_NAME}")
    set_property(TARGET ${target} PROPERTY ORV_NOTICE_BUNDLE "${_notice_BUNDLE}")
endfunction()

function(orv_write_third_party_notices)
    get_property(_targets GLOBAL PROPERTY ORV_NOTICE_TARGETS)
    set(_content "")
    set(_outputs ${ORV_DIST_DIR}/THIRD-PARTY-NOTICES.txt ${ORV_DIST_DIR}/COPYING)
    foreach(_target IN LISTS _targets)
        get_target_property(_bundle ${_target} ORV_NOTICE_BUNDLE)
        get_target_property(_name ${_target} ORV_NOTICE_NAME)
        if(_bundle)
            list(APPEND _outputs "${_bundle}/Contents/Resources/THIRD-PARTY-NOTICES.txt"
                "${_bundle}/Contents/Resources/COPYING")
        endif()
        string(APPEND _content "list(APPEND ORV_DELIVERABLES \"${_target}\")\n"
            "set(ORV_DELIVERABLE_NAME_${_target} \"${_name}\")\n"
            "set(ORV_DELIVERABLE_FILE_${_target} \"$<TARGET_FILE:${_target}>\")\n"
            "set(ORV_DELIVERABLE_MAP_${_target} \"${ORV_THIRD_PARTY_DIR}/${_target}.map\")\n"
            "set(ORV_DELIVERABLE_BUNDLE_${_target} \"${_bundle}\")\n")
    endforeach()
    file(GENERATE OUTPUT ${ORV_THIRD_PARTY_DIR}/deliverables.cmake CONTENT "${_content}")

    # A sanitized build (cmake/Sanitizers.cmake) ships nothing and its links carry the sanitizers'
    # runtimes: the default builds write and check the notices.
    if(ORV_SANITIZE)
        return()
    endif()

    if(WIN32)
        set(_windows ON)
    else()
        set(_windows OFF)
    endif()
    add_custom_command(
        OUTPUT ${_outputs}
        COMMAND ${CMAKE_COMMAND}
            -DDELIVERABLES=${ORV_THIRD_PARTY_DIR}/deliverables.cmake
            -DCOMPONENTS=${ORV_SOURCE_ROOT}/cmake/ThirdPartyComponents.cmake
            -DORV_TARGET_WINDOWS=${_windows}
            -DOBJDUMP=${CMAKE_OBJDUMP}
            -DBINARY_DIR=${CMAKE_BINARY_DIR}
            -DDIST_NOTICES=${ORV_DIST_DIR}/THIRD-PARTY-NOTICES.txt
            -DVERSION=${PROJECT_VERSION}
            "-DCOPYRIGHT_LINE=${ORV_COPYRIGHT_LINE}"
            -DPROGRAM_LICENCE=${ORV_PROGRAM_LICENCE}
            -P ${ORV_SOURCE_ROOT}/cmake/WriteThirdPartyNotices.cmake
        DEPENDS ${_targets}
            ${ORV_THIRD_PARTY_DIR}/deliverables.cmake
            ${ORV_SOURCE_ROOT}/cmake/ThirdPartyComponents.cmake
            ${ORV_SOURCE_ROOT}/cmake/WriteThirdPartyNotices.cmake
            ${ORV_PROGRAM_LICENCE}
        COMMENT "Checking what the deliverables link and writing THIRD-PARTY-NOTICES.txt"
        VERBATIM)
    add_custom_target(orv_third_party_notices ALL DEPENDS ${_outputs})
endfunction()
