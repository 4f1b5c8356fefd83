# Run by `cmake --install` after the port helper is in place: the lock file
# that only the helper's group opens (root:group, 0640, in a root-owned 0755
# folder) and the helper set-group-id to that group. Root installing into
# the configured prefix on a system that has the group does it, once the
# lock's folder is found to be root's alone; a DESTDIR install (the
# package's postinst does it there) does nothing; any other install says
# what is left to do. The lock file is made closed and never replaced. The
# port right (setcap) stays the administrator's last step: a change of
# owner clears a file's capabilities.
get_filename_component(lock_dir "${HEVIK_PORTS_LOCK}" DIRECTORY)
set(commands "    addgroup --system ${HEVIK_PORTS_GROUP}
    mkdir -p -m 0755 ${lock_dir} && touch ${HEVIK_PORTS_LOCK}
    chown root:${HEVIK_PORTS_GROUP} ${HEVIK_PORTS_LOCK} && chmod 0640 ${HEVIK_PORTS_LOCK}
    chown root:${HEVIK_PORTS_GROUP} ${HEVIK_PORTS_HELPER} && chmod 2755 ${HEVIK_PORTS_HELPER}")

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND getent group "${HEVIK_PORTS_GROUP}" RESULT_VARIABLE no_group OUTPUT_QUIET)
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()  # a staged install: the package's postinst does it
endif()
set(left_to_do "The port helper needs its group and lock file; as root:\n${commands}\n    setcap cap_sys_rawio+ep ${HEVIK_PORTS_HELPER}")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL HEVIK_CONFIGURED_PREFIX OR NOT uid STREQUAL "0" OR no_group)
  message(STATUS "${left_to_do}")
  return()
endif()
# The lock's folder must be root's alone, and the lock no link: root's
# chown and chmod below would otherwise act on whatever a user put there.
if(IS_SYMLINK "${HEVIK_PORTS_LOCK}")
  message(FATAL_ERROR "${HEVIK_PORTS_LOCK} is a symbolic link: remove it, then install again")
endif()
if(EXISTS "${lock_dir}")
  execute_process(COMMAND stat -L -c "%u %a" "${lock_dir}" OUTPUT_VARIABLE dir_state OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT dir_state MATCHES "^0 [0-7]*[0145][0145]$")
    message(FATAL_ERROR "${lock_dir} (owner and mode: ${dir_state}) is not root's alone: "
                        "the chip's lock needs a folder that only root can write to")
  endif()
endif()
set(steps
    "mkdir -p -m 0755 ${lock_dir}"
    "sh -c \"umask 077 && [ -e '${HEVIK_PORTS_LOCK}' ] || touch '${HEVIK_PORTS_LOCK}'\""
    "chown root:${HEVIK_PORTS_GROUP} ${HEVIK_PORTS_LOCK}"
    "chmod 0640 ${HEVIK_PORTS_LOCK}")
# A helper already owned root:group (an install that found it up to date)
# is not chowned again: a chown clears the port right given with setcap.
execute_process(COMMAND stat -c "%U:%G" "${HEVIK_PORTS_HELPER}" OUTPUT_VARIABLE helper_owner
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT helper_owner STREQUAL "root:${HEVIK_PORTS_GROUP}")
  list(APPEND steps "chown root:${HEVIK_PORTS_GROUP} ${HEVIK_PORTS_HELPER}")
endif()
list(APPEND steps "chmod 2755 ${HEVIK_PORTS_HELPER}")
foreach(step ${steps})
  separate_arguments(argv UNIX_COMMAND "${step}")
  execute_process(COMMAND ${argv} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Setting up the port helper failed at: ${step}")
  endif()
endforeach()
message(STATUS "The port helper is set-group-id ${HEVIK_PORTS_GROUP}, its lock file is ${HEVIK_PORTS_LOCK}; "
               "give it the port right (as root): setcap cap_sys_rawio+ep ${HEVIK_PORTS_HELPER}")
