# What travels with quadrimo.exe on Windows, beside it: SDL's two DLLs (tools/build-windows-deps.sh
# builds them from Debian's sources) and the substitute faces, which Windows does not have: the
# seven-segment DSEG7 Classic for the digits and DejaVu Sans for the lettering and every character
# a display face lacks, with their licences. They come from Debian's fonts-dseg and
# fonts-dejavu-core. The build copies them beside the program, so the build folder runs as the
# unpacked zip does.
if(NOT TARGET quadrimo)
  return()
endif()

# Global, for the package's install rules.
set(QUADRIMO_WINDOWS_DLLS ${QUADRIMO_WINDOWS_DEPS}/bin/SDL2.dll ${QUADRIMO_WINDOWS_DEPS}/bin/SDL2_ttf.dll
    CACHE INTERNAL "")
set(fonts)
foreach(face dseg/DSEG7Classic-Regular.ttf dseg/DSEG7Classic-Bold.ttf dejavu/DejaVuSans.ttf dejavu/DejaVuSans-Bold.ttf)
  get_filename_component(name ${face} NAME_WE)
  find_file(QUADRIMO_FACE_${name} ${face} PATHS /usr/share/fonts/truetype NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  list(APPEND fonts ${QUADRIMO_FACE_${name}})
endforeach()
set(QUADRIMO_WINDOWS_FONTS ${fonts} CACHE INTERNAL "")
foreach(package fonts-dseg fonts-dejavu-core)
  find_file(QUADRIMO_LICENCE_${package} copyright PATHS /usr/share/doc/${package} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endforeach()

foreach(file IN LISTS QUADRIMO_WINDOWS_DLLS QUADRIMO_WINDOWS_FONTS)
  add_custom_command(TARGET quadrimo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} $<TARGET_FILE_DIR:quadrimo>)
endforeach()
