# Installing Flashmere and packing it for Debian.
#
#   cmake --install build --prefix /some/where   the program, its desktop entry, icons and manual page
#   (cd build && cpack -G DEB)                   flashmere_<version>_<arch>.deb
#
# The icons are drawn once, in packaging/flashmere.svg; the PNG sizes are
# rendered from it at build time.

include(GNUInstallDirs)

set(FLASHMERE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(FLASHMERE_ICON_SIZES 16 32 48 64 128 256)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(generated ${CMAKE_BINARY_DIR}/packaging)
set(icon_outputs)
foreach(size ${FLASHMERE_ICON_SIZES})
    set(png ${generated}/icons/${size}x${size}/flashmere.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${FLASHMERE_PACKAGING_DIR}/flashmere.svg
        DEPENDS ${FLASHMERE_PACKAGING_DIR}/flashmere.svg
        COMMENT "Rendering the ${size}x${size} icon"
        VERBATIM)
    list(APPEND icon_outputs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page states the project's version. Debian ships manual pages
# compressed, without a time stamp in the archive.
configure_file(${FLASHMERE_PACKAGING_DIR}/flashmere.1 ${generated}/flashmere.1 @ONLY)
set(manual ${generated}/flashmere.1.gz)
add_custom_command(OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${GZIP} -9 -n -c ${generated}/flashmere.1 > ${manual}
    DEPENDS ${generated}/flashmere.1
    COMMENT "Compressing the manual page")

# The package's changelog, compressed the same way.
set(changelog ${generated}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${GZIP} -9 -n -c ${FLASHMERE_PACKAGING_DIR}/changelog > ${changelog}
    DEPENDS ${FLASHMERE_PACKAGING_DIR}/changelog
    COMMENT "Compressing the changelog")

add_custom_target(FlashmereDesktopFiles ALL DEPENDS ${icon_outputs} ${manual} ${changelog})

install(PROGRAMS $<TARGET_FILE:Flashmere> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME flashmere)
# install(PROGRAMS) never strips; the package (CPACK_STRIP_FILES) asks for it.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/flashmere\")
    endif()")
install(FILES ${FLASHMERE_PACKAGING_DIR}/flashmere.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# .syx files as a type of their own, which the desktop entry opens; Debian's
# triggers rebuild the MIME and desktop databases when the package lands.
install(FILES ${FLASHMERE_PACKAGING_DIR}/flashmere-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME flashmere.xml)
install(FILES ${FLASHMERE_PACKAGING_DIR}/flashmere.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's places, named after the package (not the project's "Flashmere").
install(FILES ${FLASHMERE_PACKAGING_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/flashmere)

#==============================================================================
set(CPACK_PACKAGE_NAME flashmere)
set(CPACK_PACKAGE_VENDOR "Quelmar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Tindral Flanger guitar pedal")
set(CPACK_PACKAGE_DESCRIPTION "Flashmere installs new firmware into the Tindral Flanger guitar pedal
over USB-MIDI: pick the pedal as the MIDI output, press update and watch the
progress bar while the firmware goes out as a run of SysEx messages.")
set(CPACK_PACKAGE_CONTACT "Quelmar <support@quelmar.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links against (ALSA, FreeType, libpng, libjpeg,
# the C++ runtime) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads itself at run time, which dpkg-shlibdeps cannot see:
# the X libraries the framework opens with dlopen, the fonts.conf it reads to
# find font folders, and a font to draw its text with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1, fontconfig-config, fonts-dejavu-core | fonts-liberation")

include(CPack)
