# The Windows package: a zip whose one folder, quadrimo-<version>-windows-x64/, holds quadrimo.exe
# with everything it finds beside itself (SDL's DLLs, the catalogues in locale/, the substitute
# faces and their licences) and a README for Windows users. Unzipped anywhere the user may write,
# it runs with nothing else installed; CONFIG.ini appears beside the .exe.
#   cmake --build --preset windows --target package
install(TARGETS quadrimo RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale DESTINATION . FILES_MATCHING PATTERN "*.mo")
install(FILES ${QUADRIMO_WINDOWS_DLLS} ${QUADRIMO_WINDOWS_FONTS} DESTINATION .)
install(FILES ${QUADRIMO_LICENCE_fonts-dseg} DESTINATION . RENAME DSEG7-LICENCE.txt)
install(FILES ${QUADRIMO_LICENCE_fonts-dejavu-core} DESTINATION . RENAME DejaVu-LICENCE.txt)
# Notepad of every Windows version shows CR LF line ends.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${readme}")
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quadrimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORTELA TECNOLOGIA DA INFORMACAO")
set(CPACK_PACKAGE_FILE_NAME quadrimo-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
