# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers. The posix thread model is
# the one whose libstdc++ has std::thread, std::mutex and std::condition_variable.
#
# The Windows builds of SDL2 and SDL2_ttf come from tools/build-windows-deps.sh. Where they are:
# QUADRIMO_WINDOWS_DEPS (a cache variable or the environment), else the "current" link that script
# keeps in its cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_target}-windres)
set(CMAKE_AR ${mingw_target}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${mingw_target}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

if(NOT QUADRIMO_WINDOWS_DEPS)
  if(DEFINED ENV{QUADRIMO_WINDOWS_DEPS} AND NOT "$ENV{QUADRIMO_WINDOWS_DEPS}" STREQUAL "")
    set(QUADRIMO_WINDOWS_DEPS "$ENV{QUADRIMO_WINDOWS_DEPS}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(QUADRIMO_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/quadrimo/windows-deps/current")
  else()
    set(QUADRIMO_WINDOWS_DEPS "$ENV{HOME}/.cache/quadrimo/windows-deps/current")
  endif()
endif()
# The checks CMake compiles in a separate project see the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUADRIMO_WINDOWS_DEPS)

# Headers, libraries and CMake packages only from the Windows side, never the host's; programs
# (the compilers, windres, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target} "${QUADRIMO_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config, whichever runs, reads only the Windows libraries' .pc files: the host's sdl2.pc would
# otherwise be found first and its Linux flags used.
set(ENV{PKG_CONFIG_LIBDIR} "${QUADRIMO_WINDOWS_DEPS}/lib/pkgconfig:/usr/${mingw_target}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Windows programs built here (tests, generators) run under Wine, through tools/wine-run.sh: one
# prefix for all of them, made once, and Wine's diagnostics off.
find_program(QUADRIMO_WINE wine)
if(QUADRIMO_WINE)
  get_filename_component(quadrimo_source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${quadrimo_source}/tools/wine-run.sh)
endif()
