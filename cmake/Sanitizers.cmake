# The sanitized builds of the tests (make test-sanitized in build-asan/, make test-tsan in
# build-tsan/): every target of the build, JUCE's modules and the bridge plug-in included, is
# compiled and linked with the sanitizers ORV_SANITIZE names ("address,undefined" or "thread").
# The options the sanitized runs use (report files, suppressions) are set by scripts/test-sanitized.
set(ORV_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")

if(ORV_SANITIZE)
    if(WIN32)
        message(FATAL_ERROR "ORV_SANITIZE is for the Linux build only")
    endif()
    # Line tables are enough for the reports' stacks and keep each test program small.
    add_compile_options(-fsanitize=${ORV_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${ORV_SANITIZE})
    if(ORV_SANITIZE MATCHES "undefined")
        # gcc's shared UndefinedBehaviorSanitizer runtime beside AddressSanitizer's writes its
        # reports to standard error whatever log_path says; linked into each program it writes
        # them where the run collects the reports (a plug-in it loads reports through it too).
        add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static-libubsan>)
    endif()
endif()
