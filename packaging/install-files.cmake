# Runs at install time, when the final folder is known: writes the desktop entry, the systemd
# user unit, the autostart entry and the system unit for a console without a desktop with the
# installed executable's path, then grants the executable the capability to bind port 1022.
#
# A staged install (DESTDIR, as CPack does for the Debian package) names the final folder in the
# files and leaves the capability to the package's postinst: a package carries no capabilities.
set(QUADRIMO_FOLDER "${CMAKE_INSTALL_PREFIX}")
set(QUADRIMO_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/quadrimo")
set(staged "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

foreach(pair "quadrimo.desktop.in;share/applications/quadrimo.desktop"
             "quadrimo.service.in;share/systemd/user/quadrimo.service"
             "quadrimo-autostart.desktop.in;share/autostart/quadrimo.desktop"
             "quadrimo-console.service.in;share/systemd/system/quadrimo-console.service")
  list(GET pair 0 source)
  list(GET pair 1 target)
  message(STATUS "Installing: ${staged}/${target}")
  configure_file("${QUADRIMO_PACKAGING}/${source}" "${staged}/${target}" @ONLY)
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(setcap setcap PATHS /usr/sbin /sbin)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(setcap AND uid STREQUAL "0")
    execute_process(COMMAND ${setcap} cap_net_bind_service=+ep "${staged}/quadrimo" RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "setcap failed: port 1022 will need root")
    else()
      message(STATUS "Granted cap_net_bind_service to ${staged}/quadrimo")
    endif()
  else()
    message(WARNING "Not root or no setcap: grant the capability to bind port 1022 with\n"
                    "  setcap cap_net_bind_service=+ep ${staged}/quadrimo")
  endif()
endif()
