# A missing dependency stops the configuration and names the Debian package that brings it
# (scripts/install-deps.sh installs every package of scripts/deps/*.txt). Nothing is left out of
# the build quietly because a tool or library is not there.

# quillo_require(<found> <what> <package>): fails unless the variable named <found> is true.
function(quillo_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} is missing: install the Debian package ${package}")
  endif()
endfunction()

# quillo_require_program(<variable> <program> <package>): the program's path, in the cache
# variable <variable>.
function(quillo_require_program variable program package)
  find_program(${variable} ${program})
  quillo_require(${variable} ${program} ${package})
endfunction()
