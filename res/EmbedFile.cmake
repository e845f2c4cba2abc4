# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedFile.cmake
# Writes a C++ source that defines the bytes of INPUT as corvantis::resources::SYMBOL
# and its length as SYMBOL_size, so pictures travel inside the binary.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated at build time from ${source_name}.\n"
"#include <cstddef>\n\n"
"namespace corvantis::resources {\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const std::size_t ${SYMBOL}_size;\n"
"const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n"
"const std::size_t ${SYMBOL}_size = ${length};\n"
"}  // namespace corvantis::resources\n")
