# 64-bit ARM (Raspberry Pi 3, 4 and 5 on Raspberry Pi OS or Debian arm64), built on an amd64 Debian
# with Debian's cross compiler (crossbuild-essential-arm64) against Debian's arm64 libraries
# installed beside the native ones (multiarch: `bash tools/install-deps.sh arm64`).
#
# Multiarch needs no sysroot: the arm64 headers that differ live in /usr/include/aarch64-linux-gnu,
# the libraries in /usr/lib/aarch64-linux-gnu, and the cross compiler searches both before the
# shared /usr/include. Tests run through qemu's user-mode emulator, named explicitly rather than
# left to binfmt_misc, which a container or a CI runner may not have registered; the arm64 loader
# sits at /lib/ld-linux-aarch64.so.1, as on the Pi, so the emulator needs no library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkgconf's arm64 personality reads only the arm64 and architecture-independent .pc files.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

find_program(QUADRIMO_QEMU_AARCH64 qemu-aarch64-static)
if(QUADRIMO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUADRIMO_QEMU_AARCH64})
endif()

# The tools the build runs (msgfmt, the emulator) are this machine's own programs.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
