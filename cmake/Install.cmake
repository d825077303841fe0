# Installing the scoreboard for a kiosk, and its Debian package.
#
# Everything goes into one folder, the install prefix: the executable, its catalogues in locale/
# beside it, and under share/ a desktop entry, a systemd user unit, an autostart entry and a
# systemd system unit for a console without a desktop, all naming the installed executable. The program keeps CONFIG.ini beside itself, so the prefix must be
# a folder that the kiosk user can write, for instance /home/kiosk/quadrimo. The install grants
# the executable the capability to bind port 1022 when it runs as root and setcap is there.
#
# The Debian package (cpack -G DEB) holds the same tree under /opt/quadrimo; its postinst grants
# the capability.
if(NOT TARGET quadrimo)
  return()
endif()

target_compile_definitions(quadrimo PRIVATE QUADRIMO_VERSION="${PROJECT_VERSION}")
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  return()
endif()

install(TARGETS quadrimo RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale DESTINATION . FILES_MATCHING PATTERN "*.mo")
install(CODE "set(QUADRIMO_PACKAGING \"${PROJECT_SOURCE_DIR}/packaging\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/install-files.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORTELA TECNOLOGIA DA INFORMACAO")
set(CPACK_PACKAGE_CONTACT "VORTELA TECNOLOGIA DA INFORMACAO <quadrimo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen scoreboard controlled from a browser on port 1022")
set(CPACK_PACKAGE_DESCRIPTION "QUADRIMO shows a two-team scoreboard full screen (names, points, fouls,\
 time-outs, a running chronometer and a scrolling sponsor line) and takes its control from one\
 web browser on the same network, through its own HTTP server on port 1022.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quadrimo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps names the libraries (libsdl2-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1,
# libqrcodegencpp1, libstdc++6, libc6, ...) with their versions; the faces that the scoreboard draws
# with, the X core fonts that SDL's message box draws with (a kiosk's X server installed without
# its recommends has none) and setcap for the postinst are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dseg, fonts-dejavu-core, xfonts-base, libcap2-bin")
# Nothing of a GPU's 3D side is needed: without a desktop the program shows its frames in the KMS
# screen's own buffer (libdrm, which dpkg-shlibdeps names).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING)
  # The package is for the target (arm64 from the aarch64-linux-gnu toolchain), not for this
  # machine. dpkg-shlibdeps matches libraries to the program's ELF class by itself, but takes its
  # objdump and the order of the multiarch folders from DEB_HOST_ARCH: cpack sets that to the
  # target's while it runs, from the project's CPack file.
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
                  OUTPUT_VARIABLE target_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(target_arch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${target_arch})
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackTargetArchitecture.cmake)
    file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{DEB_HOST_ARCH} ${target_arch})\n")
  else()
    message(WARNING "dpkg-architecture does not know ${CMAKE_LIBRARY_ARCHITECTURE}: no Debian package")
  endif()
endif()
include(CPack)
