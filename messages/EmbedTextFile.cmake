# Writes a C++ source that holds the bytes of a text file, so the program carries the text and
# never needs to find the file at run time.
#   cmake -DINPUT=<text file> -DOUTPUT=<source> -DSYMBOL=<name> -DNAMESPACE=<ns> -P EmbedTextFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n        " bytes "${bytes}")
get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${inputName}; edit that file instead.\n"
"#include <cstddef>\n\n"
"namespace ${NAMESPACE}\n{\n"
"    extern const unsigned char ${SYMBOL}Data[] = {\n        ${bytes}0x00\n    };\n"
"    extern const std::size_t ${SYMBOL}Size = ${byteCount};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
