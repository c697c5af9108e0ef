# The third-party components a deliverable can carry or load, one line each:
#
#   orv_third_party("<name shown>" "<regex on what the link took in>" <licence file>)
#
# The regex is matched against the full path of each file the linker took in (archives that
# gave members, objects) and against the name of each shared library or DLL the program loads;
# the first line that matches owns the file. The licence file is the Debian package's copyright
# file on the build machine (for a library built from Debian's source package, the one its deps
# script keeps in the build folder's deps/prefix), which THIRD-PARTY-NOTICES.txt carries whole
# (with the full texts of the common licences it refers to). A linked file that is neither ours, nor the system's, nor
# matched here stops the build (cmake/WriteThirdPartyNotices.cmake): a library added later gets
# its line here.
#
# ORV_TARGET_WINDOWS is set when the deliverables are Windows programs.

orv_third_party("JUCE 7.0.5, with the VST3 SDK it carries (Debian's juce-modules-source)"
    "/libjuce_static\\.a$|(^|/)juce_[a-z0-9_]+\\.cpp\\.o(bj)?$" /usr/share/doc/juce-modules-source/copyright)
orv_third_party("Inter typeface: Regular, Medium, SemiBold and Bold (Debian's fonts-inter)"
    "/liborv_inter_fonts\\.a$" /usr/share/doc/fonts-inter/copyright)
orv_third_party("Rubber Band Library (the time-stretcher of the built-in TELVA aligner)"
    "^librubberband\\.so|/librubberband\\.a$" /usr/share/doc/librubberband2/copyright)
orv_third_party("kissfft (the FFT of the built-in TELVA aligner's analysis)"
    "/libkissfft-simd\\.a$" ${BINARY_DIR}/deps/prefix/share/doc/kissfft/copyright)
orv_third_party("libjpeg-turbo (JPEG images)" "^libjpeg\\.so|/libjpeg\\.a$" /usr/share/doc/libjpeg62-turbo/copyright)
orv_third_party("libpng (PNG images)" "^libpng16\\.so|/libpng(16)?\\.a$" /usr/share/doc/libpng16-16/copyright)
orv_third_party("libogg (Ogg streams)" "^libogg\\.so|/libogg\\.a$" /usr/share/doc/libogg0/copyright)
orv_third_party("libvorbis (Ogg Vorbis audio)" "^libvorbis(enc|file)?\\.so|/libvorbis(enc|file)?\\.a$"
    /usr/share/doc/libvorbis0a/copyright)
orv_third_party("libFLAC (FLAC audio)" "^libFLAC\\.so|/libFLAC\\.a$" /usr/share/doc/libflac12/copyright)

if(ORV_TARGET_WINDOWS)
    orv_third_party("zlib (compression; the mingw-w64 build)" "/libz\\.a$" /usr/share/doc/libz-mingw-w64-dev/copyright)
    orv_third_party("GCC runtime libraries: libstdc++, libgcc (GCC 12, mingw-w64)"
        "/libstdc\\+\\+\\.a$|/libsupc\\+\\+\\.a$|/libgcc(_eh)?\\.a$|/libssp(_nonshared)?\\.a$|/crt(begin|end)\\.o$"
        /usr/share/doc/gcc-mingw-w64-base/copyright)
    orv_third_party("mingw-w64 runtime: C runtime start-up, libmingwex, winpthreads, the Windows import libraries"
        "^/usr/x86_64-w64-mingw32/lib/" /usr/share/doc/mingw-w64-x86-64-dev/copyright)
else()
    orv_third_party("zlib (compression)" "^libz\\.so|/libz\\.a$" /usr/share/doc/zlib1g/copyright)
    orv_third_party("FreeType (font rendering)" "^libfreetype\\.so" /usr/share/doc/libfreetype6/copyright)
    orv_third_party("libcurl, GnuTLS flavour (the update check's downloads)" "^libcurl-gnutls\\.so"
        /usr/share/doc/libcurl3-gnutls/copyright)
    orv_third_party("Xlib (the X11 client library)" "^libX11\\.so" /usr/share/doc/libx11-6/copyright)
    orv_third_party("GCC runtime library parts linked into the program: libgcc, start-up files (GCC 12)"
        "/libgcc(_eh)?\\.a$|/crt(begin|end)S?\\.o$" /usr/share/doc/gcc-12-base/copyright)
    orv_third_party("GNU C Library start-up files and libc_nonshared"
        "/(S?crt1|crti|crtn)\\.o$|/libc_nonshared\\.a$" /usr/share/doc/libc6-dev/copyright)
endif()
