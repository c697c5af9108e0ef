# JUCE is compiled once, into juce_static, which the program, its tools and the tests link.
# The bridge plug-in compiles its own copy (it needs the plug-in client's defines).

set(ORV_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_osc)

set(ORV_JUCE_CONFIG
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_ARA=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Debian's JUCE has its bundled image and audio codecs stripped: link the system ones.
# On Windows (mingw cross-build) they come from scripts/build-windows-deps, and JUCE talks HTTP
# through WinINet instead of curl.
if(WIN32)
    list(APPEND ORV_JUCE_CONFIG JUCE_USE_CURL=0)
    set(ZLIB_USE_STATIC_LIBS ON)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(Ogg CONFIG REQUIRED)
    find_package(Vorbis CONFIG REQUIRED)
    find_package(FLAC CONFIG REQUIRED)
    add_library(orv_juce_system_libs INTERFACE)
    target_link_libraries(orv_juce_system_libs INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
    add_library(orv_juce_codecs INTERFACE)
    target_link_libraries(orv_juce_codecs INTERFACE
        Vorbis::vorbisenc Vorbis::vorbisfile Vorbis::vorbis Ogg::ogg FLAC::FLAC)
    set(ORV_JUCE_CODECS orv_juce_codecs)
else()
    list(APPEND ORV_JUCE_CONFIG JUCE_USE_CURL=1)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JUCE_SYS_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    add_library(orv_juce_system_libs INTERFACE)
    target_link_libraries(orv_juce_system_libs INTERFACE
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    set(ORV_JUCE_CODECS PkgConfig::JUCE_SYS_CODECS)
endif()

add_library(juce_static STATIC)
set(_juce_module_targets)
foreach(_module IN LISTS ORV_JUCE_MODULES)
    list(APPEND _juce_module_targets juce::${_module})
endforeach()

target_link_libraries(juce_static
    PRIVATE
        ${_juce_module_targets}
        orv_juce_system_libs
    PUBLIC
        ${ORV_JUCE_CODECS}
        juce::juce_recommended_config_flags)

target_compile_definitions(juce_static PUBLIC ${ORV_JUCE_CONFIG})
target_include_directories(juce_static INTERFACE $<TARGET_PROPERTY:juce_static,INCLUDE_DIRECTORIES>)
target_compile_definitions(juce_static INTERFACE $<TARGET_PROPERTY:juce_static,COMPILE_DEFINITIONS>)
# g++ 12 warns falsely about JUCE's ListenerList; keep JUCE's own build quiet.
target_compile_options(juce_static PRIVATE -w)
