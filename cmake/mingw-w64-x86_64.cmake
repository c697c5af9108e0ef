# Cross-build for Windows x86_64 with Debian's mingw-w64 (posix threads), linked statically so
# that the programs import only system DLLs.
#
# The libraries Debian has no mingw build of are cross-built by scripts/build-windows-deps into
# a prefix that this file adds to the search roots: pass -DORV_WINDOWS_DEPS_PREFIX=<prefix>
# (or set it in the environment).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)

if(NOT ORV_WINDOWS_DEPS_PREFIX AND DEFINED ENV{ORV_WINDOWS_DEPS_PREFIX})
    set(ORV_WINDOWS_DEPS_PREFIX "$ENV{ORV_WINDOWS_DEPS_PREFIX}")
endif()
# try_compile projects read this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORV_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(ORV_WINDOWS_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${ORV_WINDOWS_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C/C++ runtimes and winpthread: the programs and the plug-in carry them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# JUCE's CMake package is host-side (module sources and the native juceaide), outside the roots.
if(NOT JUCE_DIR)
    file(GLOB _juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
    if(_juce_dirs)
        list(GET _juce_dirs 0 _juce_dir)
        set(JUCE_DIR ${_juce_dir} CACHE PATH "JUCE's CMake package")
    endif()
endif()
