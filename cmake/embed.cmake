# Turns a binary file into a C++ byte array: cmake -DINPUT=f -DOUTPUT=f.cpp
# -DSYMBOL=name -P embed.cmake. One padding byte keeps the array non-empty.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n"
  "extern const uint8_t ${SYMBOL}[];\nextern const size_t ${SYMBOL}Size;\n"
  "alignas(16) const uint8_t ${SYMBOL}[] = {\n${body}0x00};\n"
  "const size_t ${SYMBOL}Size = ${size};\n")
