# The fuzz build (make fuzz, build-fuzz/): clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything it compiles, JUCE included, carries the sanitizers and
# the fuzzer's coverage marks; only the fuzz targets (tests/fuzz) link the fuzzer itself.
# UndefinedBehaviorSanitizer's reports stay recoverable in the code, so that its suppression
# file can name one; the run makes every report that is not suppressed end the input.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-14")
endif()

set(ORV_FUZZ_SANITIZERS -fsanitize=address,undefined)
add_compile_options(${ORV_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g)
add_link_options(${ORV_FUZZ_SANITIZERS})
