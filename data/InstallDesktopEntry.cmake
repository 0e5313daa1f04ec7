# Run by `cmake --install`: writes the desktop entry with the absolute path of
# the program as installed, under whatever prefix the installation uses.
# ORVANE_DESKTOP_TEMPLATE, ORVANE_BINDIR, ORVANE_DATADIR and ORVANE_STAGING (a
# folder of the build to write it in first) are set before.

set(program "${CMAKE_INSTALL_PREFIX}/${ORVANE_BINDIR}/orvane")
# The Exec key's own quoting: a path with characters the key reserves is
# quoted, with ", `, $ and \ escaped inside the quotes.
set(exec "${program}")
if(NOT program MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
# Then the escapes of a string value, and a literal % doubled.
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(ORVANE_EXEC "${exec}")

set(entry "${ORVANE_STAGING}/app.orvane.Orvane.desktop")
configure_file("${ORVANE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVANE_DATADIR}/applications" TYPE FILE FILES "${entry}")
