# Writes OUTPUT, a C++ file defining the joined text of INPUTS as
# kEmbeddedResourceText (see resources/embedded.h). The text is written as a
# byte array, so any compiler takes it whatever characters the files hold.
set(hex "")
foreach(f ${INPUTS})
  file(READ "${f}" part HEX)
  string(APPEND hex "${part}0a")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x..',){32})" "\\1\n" bytes "${bytes}")
set(out "// Generated from resources/*.rsrc at build time; edit those files.\n")
string(APPEND out "#include \"resources/embedded.h\"\n#include <cstddef>\n")
string(APPEND out "extern const char kEmbeddedResourceText[] = {\n${bytes}'\\0'};\n")
string(APPEND out "extern const std::size_t kEmbeddedResourceLength = sizeof(kEmbeddedResourceText) - 1;\n")
file(WRITE "${OUTPUT}" "${out}")
