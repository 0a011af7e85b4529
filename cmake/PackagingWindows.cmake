# Installing Flashmere on Windows, and packing it on the build machine:
#
#   (cd build-windows && cpack -G "NSIS;ZIP")   Flashmere-<version>-win64.exe, the installer,
#                                             and Flashmere-<version>-win64.zip
#
# The installer (made with NSIS's makensis, which runs on Linux too) puts the
# program into Program Files\Flashmere, adds a Start menu entry and registers
# an uninstaller. The zip holds the same files for those who want no installer.
# `make package-windows` builds both.

# The framework lists the generated icon as a resource file of the target, for
# bundles elsewhere; on Windows it is inside the .exe already.
set_target_properties(Flashmere PROPERTIES RESOURCE "")
install(TARGETS Flashmere RUNTIME DESTINATION .)
# The read-me states the project's version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME Flashmere)
set(CPACK_PACKAGE_VENDOR "Quelmar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Tindral Flanger guitar pedal")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME Flashmere-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Flashmere)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Flashmere)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "NSIS;ZIP")
# The zip unpacks into a folder of its own (the installer has no use for one).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackWindowsOptions.cmake)

# Start menu entry: the program, named as the user knows it.
set(CPACK_PACKAGE_EXECUTABLES Flashmere Flashmere)
# A 64-bit installer, like the program: it writes to the 64-bit Program Files
# and registry, and it runs where only 64-bit programs run (Wine without wine32).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Flashmere)
set(CPACK_NSIS_PACKAGE_NAME Flashmere)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/Flashmere_artefacts/JuceLibraryCode/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/Flashmere_artefacts/JuceLibraryCode/icon.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Flashmere.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# No page that offers to put the program on the PATH: it is a window program.
set(CPACK_NSIS_MODIFY_PATH OFF)

include(CPack)
