# Files a Debian package keeps compressed: manual pages and the changelog. gzip -n leaves out the
# name and time stamp, so the same sources make the same package.

# Installs <source> compressed as <destination>/<name>.gz.
function(quillo_install_gzipped source destination)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped
    COMMAND sh -c "gzip -9nc < \"$1\" > \"$2\"" gzip ${source} ${compressed}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzipped_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# Installs a manual page (quillo.1, quillo-send.1) into the section its name ends with.
function(quillo_install_man_page page)
  string(REGEX MATCH "[1-9]$" section ${page})
  if(NOT section)
    message(FATAL_ERROR "${page}: a manual page's name ends with its section number")
  endif()
  quillo_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
