# The KIVO Bridge compiles JUCE 7.0.5's VST3 wrapper from a patched copy, made here at configure
# time in the build folder; the system's JUCE and every other target stay as they are.
#
#   orv_use_patched_vst3_wrapper(<target>)   <target> is the plug-in's VST3 target
#
# The wrapper runs every block on the host's audio thread, where the Bridge allocates nothing,
# waits for nothing and calls no system function. JUCE 7.0.5 breaks that four times, and no
# setting of the wrapper avoids it:
# - juce_VST3Common.h, ClientBufferMapperData::setUpInputChannels copies each input bus's
#   DynamicChannelMapping (which holds a std::vector) by value: one operator new and one delete
#   per block. The patch takes it by reference, as setUpOutputChannels already does.
# - juce_VST3_Wrapper.cpp, processAudio takes the processor's callback lock (a mutex) around
#   processBlock. In the Bridge only its own destruction and JUCE's suspendProcessing take that
#   lock, for an instant, so the audio thread would wait only when the host processes a block
#   while it destroys the plug-in or processes the same plug-in on two threads at once; but it
#   is a blocking lock all the same. The patch only tries it: when another thread holds it, the
#   block is not handed to the processor (which is then being destroyed or busy) and passes the
#   host's input through unchanged, as the remapped buffer already holds it.
# - juce_VST3_Wrapper.cpp marks the thread that applies a parameter change of the host with a
#   thread_local flag, so that the change is not sent back to the host as the plug-in's own. The
#   module's only thread-local, it is touched in process whenever a block brings a change: in a
#   module loaded at run time the system sets up a thread's thread-locals at its first touch, on
#   Linux with a malloc inside __tls_get_addr (glibc), on Windows with one inside the emulated
#   thread-locals of mingw-w64's runtime, so the first such block of every new audio thread
#   allocates. The patch marks those threads in bridge-plugin/HostChangeThreads instead.
# - juce_VST3_Wrapper.cpp, processParameterChanges applies each change the host brings in a
#   block with setValueNotifyingHost, which tells the parameter's listeners under its listener
#   lock (a CriticalSection: pthread_mutex_lock, EnterCriticalSection) on the audio thread. Every
#   listener there is the wrapper's and ignores a change of the host's own: the edit controller
#   (as the processor's listener, for "active" and "lane") and the listener the wrapper gives
#   the bypass parameter it owns. The patch sets the value only; the processor reads it in the
#   same block, and its timer and its window read "lane" and "active" when they tick.
# Each replaced text must be found exactly once: a JUCE of another version stops the configure
# here, so that the patch is looked at again rather than silently lost.

set(ORV_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/bridge-juce)

# Writes <copy> as <original> with each OLD text replaced by the NEW text after it. The texts are
# read one argument at a time: C++ holds semicolons, which a CMake list would split at.
function(_orv_patch_juce_file original copy)
    file(READ ${original} _text)
    math(EXPR _last "${ARGC} - 1")

    foreach(_index RANGE 2 ${_last} 2)
        math(EXPR _next "${_index} + 1")
        set(_old "${ARGV${_index}}")
        set(_new "${ARGV${_next}}")
        string(REPLACE "${_old}" "" _without "${_text}")
        string(LENGTH "${_text}" _length)
        string(LENGTH "${_without}" _lengthWithout)
        string(LENGTH "${_old}" _oldLength)
        math(EXPR _times "(${_length} - ${_lengthWithout}) / ${_oldLength}")
        if(NOT _times EQUAL 1)
            message(FATAL_ERROR "The Bridge's patch of ${original} expects this text once, found it ${_times} times:\n${_old}")
        endif()
        string(REPLACE "${_old}" "${_new}" _text "${_text}")
    endforeach()

    # Written only when it changes, so that a new configure does not rebuild the wrapper.
    file(WRITE ${copy}.new "${_text}")
    configure_file(${copy}.new ${copy} COPYONLY)
    file(REMOVE ${copy}.new)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
endfunction()

function(orv_use_patched_vst3_wrapper target)
    set(_client ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(_copy ${ORV_PATCHED_JUCE_DIR})

    # The wrapper's translation unit reaches its neighbours by relative paths: copy them beside it.
    file(COPY ${_client}/utility DESTINATION ${_copy}/juce_audio_plugin_client)
    configure_file(${_client}/juce_audio_plugin_client_VST3.cpp
        ${_copy}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp COPYONLY)

    _orv_patch_juce_file(${_client}/VST3/juce_VST3_Wrapper.cpp
        ${_copy}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        [[
        {
            const ScopedLock sl (pluginInstance->getCallbackLock());

            pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);
]]
        [[
        {
            // Orvantide: the audio thread only tries the callback lock. It is held elsewhere
            // only while the processor is destroyed or another thread processes it; the block
            // then passes the host's input through (the buffer holds it) without the processor.
            const ScopedTryLock sl (pluginInstance->getCallbackLock());

            if (! sl.isLocked())
                return;

            pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);
]]
        [[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
]]
        [[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
#include "bridge-plugin/HostChangeThreads.h"
]]
        [[
static thread_local bool inParameterChangedCallback = false;
]]
        [[
// Orvantide: the threads applying a change of the host, in place of a thread_local flag.
static orvantide::bridge::HostChangeThreads threadsApplyingHostChanges;

// Orvantide: a change the host brings in a block, on the audio thread. Only the value is set:
// telling the listeners takes the parameter's listener lock, and each of them (the edit
// controller, the wrapper's listener of its own bypass) ignores a change of the host's own.
static void setValueOfHostsChangeInBlock (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() != newValue)
        param.setValue (newValue);
}
]]
        [[
    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };
]]
        [[
    const orvantide::bridge::HostChangeThreads::Mark scopedMark { threadsApplyingHostChanges };
]]
        [[
        if (inParameterChangedCallback || inSetState)
]]
        [[
        if (threadsApplyingHostChanges.includesThisThread() || inSetState)
]]
        [[
        inParameterChangedCallback = false;
]]
        [[
        // Orvantide: nothing to reset, a thread's mark lasts only while it applies a change.
]]
        [[
                        setValueAndNotifyIfChanged (*param, (float) change->value);
]]
        [[
                        setValueOfHostsChangeInBlock (*param, (float) change->value);
]])

    _orv_patch_juce_file(${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h
        ${_copy}/juce_audio_processors/format_types/juce_VST3Common.h
        [[
            const auto mapping = map[busIndex];
]]
        [[
            // Orvantide: by reference; a copy allocates its channel list on every block.
            const auto& mapping = map[busIndex];
]])

    # The system's wrapper source is not compiled for this target; the patched one is, and the
    # wrapper's <juce_audio_processors/format_types/juce_VST3Common.h> finds the patched header
    # first. The copies are JUCE's code, compiled as quietly as the rest of JUCE.
    set_source_files_properties(${_client}/juce_audio_plugin_client_VST3.cpp
        TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    set(_patched_source ${_copy}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
    target_sources(${target} PRIVATE ${_patched_source})
    set_source_files_properties(${_patched_source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -w)
    target_include_directories(${target} BEFORE PRIVATE ${_copy})
    target_include_directories(${target} PRIVATE ${ORV_SOURCE_ROOT})
endfunction()
