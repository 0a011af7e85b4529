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

# A double-click on a .syx file opens it in Flashmere (opening never starts an
# update). SHCTX, like CPack's own entries: HKLM for the usual machine-wide
# install (the installer asks for administrator rights), HKCU for a per-user one.
# OpenWithProgids keeps Flashmere under "Open with" once another program takes
# .syx, and the uninstaller leaves .syx alone when one has. SHCNE_ASSOCCHANGED
# tells Explorer to read the associations again.
# Bracket arguments and verbatim variables hand NSIS the text as written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(syx_progid Flashmere.SysExFile)
string(CONFIGURE [=[
  WriteRegStr SHCTX "Software\Classes\@syx_progid@" "" "SysEx firmware file"
  WriteRegStr SHCTX "Software\Classes\@syx_progid@\DefaultIcon" "" "$INSTDIR\Flashmere.exe,0"
  WriteRegStr SHCTX "Software\Classes\@syx_progid@\shell\open\command" "" '"$INSTDIR\Flashmere.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\.syx" "" "@syx_progid@"
  WriteRegStr SHCTX "Software\Classes\.syx\OpenWithProgids" "@syx_progid@" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=] CPACK_NSIS_EXTRA_INSTALL_COMMANDS @ONLY)
string(CONFIGURE [=[
  DeleteRegKey SHCTX "Software\Classes\@syx_progid@"
  DeleteRegValue SHCTX "Software\Classes\.syx\OpenWithProgids" "@syx_progid@"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.syx\OpenWithProgids"
  ReadRegStr $0 SHCTX "Software\Classes\.syx" ""
  StrCmp $0 "@syx_progid@" 0 +2
    DeleteRegValue SHCTX "Software\Classes\.syx" ""
  DeleteRegKey /ifempty SHCTX "Software\Classes\.syx"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=] CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS @ONLY)

include(CPack)
