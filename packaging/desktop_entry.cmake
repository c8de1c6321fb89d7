# Run at install time: the desktop entry names the program where this install puts it, so that
# the menu entry and the file types work under any prefix, also one whose bin folder is not on
# the desktop's PATH. Packagers' DESTDIR is not part of the name (file(INSTALL) adds it).
# Set before: KAVLO_DESKTOP_SOURCE, KAVLO_DESKTOP_BUILT, KAVLO_BINDIR, KAVLO_DATADIR.
if(IS_ABSOLUTE "${KAVLO_BINDIR}")
  set(program "${KAVLO_BINDIR}/kavlo")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KAVLO_BINDIR}/kavlo")
endif()
# A path with a character the Exec key reserves is quoted, "\"`$ escaped inside the quotes;
# the key's value then doubles each backslash, and a field code's '%' is written twice.
if(program MATCHES "[^A-Za-z0-9/._+,:@=-]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")
file(READ "${KAVLO_DESKTOP_SOURCE}" entry)
string(REGEX REPLACE "\nExec=kavlo " "\nExec=${program} " entry "${entry}")
file(WRITE "${KAVLO_DESKTOP_BUILT}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KAVLO_DATADIR}/applications" TYPE FILE FILES "${KAVLO_DESKTOP_BUILT}")
