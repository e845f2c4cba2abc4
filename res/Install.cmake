# What `cmake --install` puts in place besides the executable, and the Debian
# package `cpack -G DEB` makes of it. Paths follow GNUInstallDirs.

set(CORVANTIS_APP_ID "example.brelmot.Corvantis")
set(generated "${PROJECT_BINARY_DIR}/generated")

# The man page carries the version; installed compressed, as Debian does.
configure_file("${CMAKE_CURRENT_LIST_DIR}/corvantis.1.in" "${generated}/corvantis.1" @ONLY)
find_program(CORVANTIS_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${generated}/corvantis.1.gz"
  COMMAND "${CORVANTIS_GZIP}" -9nc "${generated}/corvantis.1" > "${generated}/corvantis.1.gz"
  DEPENDS "${generated}/corvantis.1"
  VERBATIM)
add_custom_target(corvantis_manpage ALL DEPENDS "${generated}/corvantis.1.gz")
install(FILES "${generated}/corvantis.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES "${CMAKE_CURRENT_LIST_DIR}/corvantis.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME corvantis)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Desktop integration, for a build with the window: one reverse-DNS id names
# the entry, the AppStream metadata and the icons.
if(CORVANTIS_GUI)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${CORVANTIS_APP_ID}.metainfo.xml.in"
                 "${generated}/${CORVANTIS_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/${CORVANTIS_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${generated}/${CORVANTIS_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  foreach(size 16 32 48 64 128)
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/images/icon-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${CORVANTIS_APP_ID}.png")
  endforeach()
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/images/icon.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
          RENAME "${CORVANTIS_APP_ID}.svg")
endif()

# The Debian package: installs below /usr whatever the build's prefix; its
# dependencies come from dpkg-shlibdeps over the executable.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantis)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Brelmot LLC.")
set(CPACK_PACKAGE_CONTACT "Brelmot LLC. <corvantis@brelmot.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvantis reads Apache access logs in the combined format and writes one XML\n"
    "document that groups the requests by visitor, and reads such XML logs back\n"
    "into totals and a table with one row per visitor: in a desktop window or on\n"
    "the command line.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The user-agent pattern list the robot options read; dpkg-shlibdeps adds the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "uap-core")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
include(CPack)
