# Plants one include per case in a small tree under WORK and runs the layer checker on it: a case
# that breaks a rule must fail and name its file, a case that keeps the rules must pass.
#
#   cmake -DCHECKER=<cmake/LayerCheck.cmake> -DWORK=<scratch folder> [-DSOURCE=<source tree>] -P PlantedLayerBreaks.cmake
#
# With SOURCE, one more case copies the tree's library folders and plants two includes in the
# copy, one upward (ui -> app) and one that closes a cycle along an edge no one drew
# (records -> live -> records): the checker must then report those and nothing else.

cmake_minimum_required(VERSION 3.25)

set(_failures "")
set(_cases 0)

# check(<case> <FAIL|PASS> [LINKS <links file text>] [NAMES <file>]
#       <file that includes> <include line> [<more file> <more line>...])
# Every header an include names is planted too, empty, so relative includes resolve. With LINKS the
# checker knows the libraries (as orv_write_library_links writes them: "<library> folder: ...",
# "<library> sources: ...", "<library> links: ...") and compares each one's includes with its
# links. The edges drawn are the tree's own (cmake/LayerEdges.cmake). A failure must name the file
# NAMES gives, else the first file that includes.
function(check name verdict)
    cmake_parse_arguments(PARSE_ARGV 2 _arg "" "LINKS;NAMES" "")
    set(_root "${WORK}/${name}")
    file(REMOVE_RECURSE "${_root}")
    set(_pairs ${_arg_UNPARSED_ARGUMENTS})
    list(GET _pairs 0 _first_file)
    if(DEFINED _arg_NAMES)
        set(_first_file "${_arg_NAMES}")
    endif()
    set(_links_option "")
    if(DEFINED _arg_LINKS)
        file(WRITE "${WORK}/${name}-links.txt" "${_arg_LINKS}\n")
        set(_links_option "-DLINKS=${WORK}/${name}-links.txt")
    endif()
    while(_pairs)
        list(POP_FRONT _pairs _file _line)
        file(APPEND "${_root}/${_file}" "${_line}\n")
        if(_line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            get_filename_component(_folder "${_root}/${_file}" DIRECTORY)
            if(CMAKE_MATCH_1 MATCHES "^\\.")
                set(_header "${_folder}/${CMAKE_MATCH_1}")
            else()
                set(_header "${_root}/${CMAKE_MATCH_1}")
            endif()
            if(NOT EXISTS "${_header}")
                file(WRITE "${_header}" "")
            endif()
        endif()
    endwhile()

    execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${_root}" ${_links_option} -P "${CHECKER}"
        RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)

    set(_problem "")
    if(verdict STREQUAL "FAIL")
        if(_result EQUAL 0)
            set(_problem "passed, but must fail")
        elseif(NOT _output MATCHES "LayerCheck: [0-9]+ include")
            set(_problem "failed without the checker's report")
        else()
            string(FIND "${_output}" "${_first_file}" _at)
            if(_at EQUAL -1)
                set(_problem "failed without naming ${_first_file}")
            endif()
        endif()
    elseif(NOT _result EQUAL 0)
        set(_problem "failed, but must pass")
    endif()

    math(EXPR _count "${_cases} + 1")
    set(_cases ${_count} PARENT_SCOPE)
    if(_problem)
        set(_failures "${_failures}\n  ${name}: ${_problem}:\n${_output}" PARENT_SCOPE)
    endif()
endfunction()

# Upward includes, one per layer, in each spelling of a path.
check(middle-includes-app FAIL "live/Link.cpp" "#include \"app/MainWindow.h\"")
check(middle-header-includes-app FAIL "records/Store.h" "#include <app/Window.h>")
check(lowest-includes-middle FAIL "platform/Reader_linux.cpp" "#include \"plugins/Vst3Probe.h\"")
check(threads-includes-middle FAIL "threads/MessageThreadRunner.cpp" "#include \"messages/ProblemCatalogueLink.h\"")
check(relative-path-upward FAIL "ui/Page.cpp" "#include \"../app/MainWindow.h\"")
check(nested-folder-upward FAIL "align/engine/Core.cpp" "  #  include \"app/Window.h\"")
check(shared-includes-platform FAIL "shared/Mapping.cpp" "#include \"platform/NamedFileMapping.h\"")
check(shared-includes-middle FAIL "shared/Texts.h" "#include \"messages/FormatMessage.h\"")

# Cycles in the middle layer, direct and through a third folder.
check(two-folder-cycle FAIL
    "records/RecoveryRecord.h" "#include \"live/BridgeRecords.h\""
    "live/Finalization.cpp" "#include \"records/RecoveryRecord.h\"")
check(three-folder-cycle FAIL
    "ara/Source.cpp" "#include \"plugins/Vst3Module.h\""
    "plugins/Qualification.cpp" "#include \"edit/EditModule.h\""
    "edit/EditModule.cpp" "#include \"ara/Factory.h\"")

# What the rules allow.
check(downward-and-sideways PASS
    "app/Main.cpp" "#include \"live/DeviceLease.h\""
    "live/DeviceLease.cpp" "#include \"records/RecoveryRecord.h\""
    "records/RecoveryRecord.cpp" "#include \"messages/FormatMessage.h\""
    "records/Store.cpp" "#include \"shared/TempoMap.h\""
    "platform/Log.cpp" "#include \"shared/LogLineText.h\""
    "edit/ClipOpening.cpp" "#include \"threads/MessageThreadRunner.h\""
    "align/AlignRun.cpp" "#include \"threads/MessageThreadRunner.h\""
    "probe/Main.cpp" "#include \"plugins/Vst3Probe.h\"")
check(own-folder-and-juce PASS
    "shared/TempoMap.cpp" "#include \"shared/TempoMap.h\""
    "shared/LookAndFeel.cpp" "#include <juce_gui_basics/juce_gui_basics.h>"
    "align/engine/Core.cpp" "#include \"engine/WarpMap.h\""
    "ui/Page.cpp" "#include \"Page.h\"")
check(tests-tools-and-bench-see-everything PASS
    "tests/live/LinkTest.cpp" "#include \"app/MainWindow.h\""
    "tools/Tool.cpp" "#include \"app/MainWindow.h\""
    "bench/Bench.cpp" "#include \"app/MainWindow.h\"")
check(commented-include PASS "live/Link.cpp" "// #include \"app/MainWindow.h\"")

# Edges of the middle layer: only the drawn ones, by library.
check(undrawn-edge FAIL "panel/Page.cpp" "#include \"edit/EditModule.h\"")
check(drawn-edge-of-a-sibling-library FAIL NAMES "edit/Module.cpp"
    LINKS "orv_edit folder: edit\norv_edit sources: edit/Module.cpp\norv_edit links: orv_align\norv_edit_align folder: edit\norv_edit_align sources: edit/AlignRun.cpp\norv_edit_align links: orv_align"
    "edit/AlignRun.cpp" "#include \"align/engine/Adapter.h\""
    "edit/Module.cpp" "#include \"align/engine/Adapter.h\"")
check(drawn-edge-of-its-own-library PASS
    LINKS "orv_edit folder: edit\norv_edit sources: edit/Module.cpp edit/AlignPlan.cpp\norv_edit links: \norv_edit_align folder: edit\norv_edit_align sources: edit/AlignRun.cpp\norv_edit_align links: orv_align orv_edit"
    "edit/AlignRun.cpp" "#include \"align/engine/Adapter.h\""
    "edit/AlignRun.cpp" "#include \"edit/AlignPlan.h\""
    "edit/Module.cpp" "#include \"edit/AlignPlan.h\"")

# Links against includes, library by library: none missing, none left over.
check(link-missing FAIL NAMES "live/Lease.cpp"
    LINKS "orv_live folder: live\norv_live sources: live/Link.cpp live/Lease.cpp\norv_live links: orv_records"
    "live/Link.cpp" "#include \"records/Store.h\""
    "live/Lease.cpp" "#include \"messages/FormatMessage.h\"")
check(link-left-over FAIL NAMES "live/CMakeLists.txt"
    LINKS "orv_live folder: live\norv_live sources: live/Link.cpp\norv_live links: orv_records orv_messages"
    "live/Link.cpp" "#include \"records/Store.h\"")
check(links-exact PASS
    LINKS "orv_live folder: live\norv_live sources: live/Link.cpp live/Socket.cpp\norv_live links: orv_records orv_platform"
    "live/Link.cpp" "#include \"records/Store.h\""
    "live/Socket.cpp" "#include \"platform/LoopbackSocket.h\"")
# A library includes a header of another library of its own folder: it links that one too.
check(link-missing-in-its-folder FAIL NAMES "edit/Bar.cpp"
    LINKS "orv_edit folder: edit\norv_edit sources: edit/State.cpp\norv_edit links: \norv_edit_bar folder: edit\norv_edit_bar sources: edit/Bar.cpp\norv_edit_bar links: "
    "edit/Bar.cpp" "#include \"edit/State.h\"")
# A header of no source of its own needs no link inside its folder, and its folder's library from
# another folder.
check(header-without-source-in-its-folder PASS
    LINKS "orv_platform folder: platform\norv_platform sources: platform/Log.cpp\norv_platform links: \norv_platform_local folder: platform\norv_platform_local sources: platform/Finder_windows.cpp\norv_platform_local links: "
    "platform/Finder_windows.cpp" "#include \"platform/WideText_windows.h\""
    "platform/Log.cpp" "#include \"platform/WideText_windows.h\"")
check(header-without-source-from-another-folder FAIL NAMES "live/Link.cpp"
    LINKS "orv_live folder: live\norv_live sources: live/Link.cpp\norv_live links: \norv_records folder: records\norv_records sources: records/Store.cpp\norv_records links: "
    "live/Link.cpp" "#include \"records/Words.h\"")
# A header belongs to the library of its source of the same name, for either system; a source
# for the other system is not built here and its includes are not this build's links.
check(headers-follow-their-sources PASS
    LINKS "orv_live folder: live\norv_live sources: live/Link.cpp\norv_live links: orv_platform_local\norv_platform folder: platform\norv_platform sources: platform/Log.cpp\norv_platform links: \norv_platform_local folder: platform\norv_platform_local sources: platform/Socket_linux.cpp\norv_platform_local links: "
    "live/Link.cpp" "#include \"platform/Socket.h\""
    "platform/Socket_linux.cpp" "#include \"platform/Socket.h\""
    "platform/Socket_windows.cpp" "#include \"platform/Log.h\"")

# The tree itself, with two includes planted in a copy of it.
if(DEFINED SOURCE)
    set(_copy "${WORK}/tree-copy")
    file(REMOVE_RECURSE "${_copy}")
    foreach(_folder IN ITEMS shared platform threads live records messages plugins ara edit align panel ui app probe)
        if(IS_DIRECTORY "${SOURCE}/${_folder}")
            file(COPY "${SOURCE}/${_folder}" DESTINATION "${_copy}" FILES_MATCHING
                PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.cpp" PATTERN "*.c" PATTERN "*.mm" PATTERN "*.inc")
        endif()
    endforeach()
    file(APPEND "${_copy}/records/RecoveryRecord.cpp" "\n#include \"live/BridgeRecords.h\"\n")
    file(APPEND "${_copy}/ui/AboutWindow.cpp" "\n#include \"app/MainWindow.h\"\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${_copy}" -P "${CHECKER}"
        RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
    math(EXPR _cases "${_cases} + 1")
    # A cycle of two folders is reported from both sides, and its edge no one drew once.
    if(_result EQUAL 0 OR NOT _output MATCHES "LayerCheck: 4 include"
       OR NOT _output MATCHES "ui/AboutWindow.cpp: #include \"app/MainWindow.h\": ui/ may not include app/"
       OR NOT _output MATCHES "records/RecoveryRecord.cpp: records/ includes live/, which reaches records/"
       OR NOT _output MATCHES "records/RecoveryRecord.cpp: #include \"live/BridgeRecords.h\": orv_records includes orv_live, an edge")
        set(_failures "${_failures}\n  tree-copy: the planted includes were not what the checker reported:\n${_output}")
    endif()
endif()

if(_failures)
    message(FATAL_ERROR "PlantedLayerBreaks: cases the checker judged wrongly:${_failures}")
endif()
message(STATUS "PlantedLayerBreaks: all ${_cases} cases judged as they must be")
