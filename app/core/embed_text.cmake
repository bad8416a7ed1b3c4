# Writes OUT, a C++ source whose function FUNCTION() returns the bytes of FILE as a
# std::string_view (followed by a zero byte that the view leaves out).
file(READ ${FILE} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(name ${FILE} NAME)
file(WRITE ${OUT}.tmp "// Generated from res/${name}; do not edit.\n#include <string_view>\n\nnamespace {\n"
     "const char kBytes[] = {${bytes}0};\n}\n\nstd::string_view ${FUNCTION}()\n{\n    return {kBytes, ${size}};\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
