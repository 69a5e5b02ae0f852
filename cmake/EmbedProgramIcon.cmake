# cmake -DDIR=<hicolor folder> -DSIZES=<size,size,...> -DOUT=<file.cpp> -P EmbedProgramIcon.cmake
# Writes the program's icon, as the desktop's theme has it at each size (DIR/<n>x<n>/apps/
# trevlo.png), into a source file (App/Toolkit/ProgramIcon.h reads it), so the program shows its
# own icon wherever it runs from, installed or not.
string(REPLACE "," ";" sizes "${SIZES}")
set(text "// Made by cmake/EmbedProgramIcon.cmake from the icon theme's PNG files.\n")
string(APPEND text "#include \"App/Toolkit/ProgramIcon.h\"\n\nnamespace {\n")
set(table "")
foreach(size ${sizes})
  file(READ "${DIR}/${size}x${size}/apps/trevlo.png" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "const unsigned char kPng${size}[] = {\n${bytes}};\n")
  string(APPEND table "    {${size}, kPng${size}, ${length}},\n")
endforeach()
string(APPEND text "} // namespace\n\nconst ProgramIconPng kProgramIconPngs[] = {\n${table}};\n")
string(APPEND text "const size_t kProgramIconPngCount =\n    sizeof kProgramIconPngs / sizeof kProgramIconPngs[0];\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
