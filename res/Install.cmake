# What `cmake --install` puts in place besides the executables, and the two
# Debian packages `cpack -G DEB` makes of it. Paths follow GNUInstallDirs.
#
# Install components: `cli` is the package corvantis (the command line, its
# man page and completion: nothing that needs a display), `gui` the package
# corvantis-gui (the window program, desktop entry, AppStream metadata and
# icons), which depends on the first. `doc` (the licence and changes as they
# are) goes only into plain installations; the packages carry the same as
# Debian wants it, in copyright and changelog.gz.

set(CORVANTIS_APP_ID "example.brelmot.Corvantis")
set(CORVANTIS_MAINTAINER "Brelmot LLC. <corvantis@brelmot.example>")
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
install(FILES "${generated}/corvantis.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT cli)

install(FILES "${CMAKE_CURRENT_LIST_DIR}/corvantis.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME corvantis COMPONENT cli)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT doc)

# The package documentation, both made from the files above so that neither
# is kept twice: copyright in the machine-readable format (LICENSE is the
# MIT licence, which Debian calls Expat), and CHANGELOG.md as a Debian
# changelog.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" license_lines)
set(CORVANTIS_COPYRIGHT "")
set(CORVANTIS_LICENSE_TEXT "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(CORVANTIS_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Permission is hereby granted")
    set(in_text TRUE)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND CORVANTIS_LICENSE_TEXT " .\n")
    else()
      string(APPEND CORVANTIS_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT CORVANTIS_COPYRIGHT OR NOT in_text)
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line or no licence text")
endif()
string(STRIP "${CORVANTIS_LICENSE_TEXT}" CORVANTIS_LICENSE_TEXT)
set(CORVANTIS_LICENSE_TEXT " ${CORVANTIS_LICENSE_TEXT}")
set(CPACK_PACKAGE_CONTACT "${CORVANTIS_MAINTAINER}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${generated}/copyright" @ONLY)

add_custom_command(
  OUTPUT "${generated}/changelog.gz"
  COMMAND ${CMAKE_COMMAND} "-DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md" "-DOUTPUT=${generated}/changelog"
          -DPACKAGE=corvantis "-DMAINTAINER=${CORVANTIS_MAINTAINER}" -DRELEASE_DATE=${CORVANTIS_RELEASE_DATE}
          -P "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
  COMMAND "${CORVANTIS_GZIP}" -9nf "${generated}/changelog"
  DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
  VERBATIM)
add_custom_target(corvantis_changelog ALL DEPENDS "${generated}/changelog.gz")

# Each package's own documentation folder and lintian overrides; only the
# packages take them (EXCLUDE_FROM_ALL: a component's own installation).
function(corvantis_package_files component package)
  install(FILES "${generated}/copyright" "${generated}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/lintian/${package}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
corvantis_package_files(cli corvantis)

# Desktop integration, for a build with the window: one reverse-DNS id names
# the entry, the AppStream metadata and the icons.
if(CORVANTIS_GUI)
  corvantis_package_files(gui corvantis-gui)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${CORVANTIS_APP_ID}.metainfo.xml.in"
                 "${generated}/${CORVANTIS_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/${CORVANTIS_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT gui)
  install(FILES "${generated}/${CORVANTIS_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT gui)
  foreach(size 16 32 48 64 128)
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/images/icon-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${CORVANTIS_APP_ID}.png" COMPONENT gui)
  endforeach()
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/images/icon.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
          RENAME "${CORVANTIS_APP_ID}.svg" COMPONENT gui)
endif()

# The Debian packages: install below /usr whatever the build's prefix; their
# library dependencies come from dpkg-shlibdeps over each package's programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantis)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Brelmot LLC.")
# Each package's description carries its own summary line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE corvantis)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME corvantis)
# The user-agent pattern list the robot options read; dpkg-shlibdeps adds the libraries.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "uap-core")
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "${PROJECT_DESCRIPTION}\n"
    "Corvantis reads Apache access logs in the combined format and writes one XML\n"
    "document that groups the requests by visitor, and reads such XML logs back\n"
    "into totals and a table with one row per visitor.\n"
    "\n"
    "This package holds the command line, which needs no display: it reads\n"
    "compressed, rotated and piped logs and writes tables, CSV, TSV and JSON.\n"
    "The desktop window is in the package corvantis-gui.")
string(JOIN "" CPACK_DEBIAN_CLI_DESCRIPTION ${CPACK_DEBIAN_CLI_DESCRIPTION})
if(CORVANTIS_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_NAME corvantis-gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_SECTION x11)
  # The window is started through `corvantis`, of the same version.
  set(CPACK_COMPONENT_GUI_DEPENDS cli)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_GUI_DESCRIPTION
      "Desktop window to convert and analyse web server access logs\n"
      "Corvantis reads Apache access logs in the combined format and writes one XML\n"
      "document that groups the requests by visitor, and reads such XML logs back\n"
      "into totals and a table with one row per visitor.\n"
      "\n"
      "This package holds the desktop window (GTK), with its desktop entry, icons\n"
      "and AppStream metadata: convert a log, then analyse it into a sortable\n"
      "table. `corvantis` with no arguments, or with a log to open, starts it.")
  string(JOIN "" CPACK_DEBIAN_GUI_DESCRIPTION ${CPACK_DEBIAN_GUI_DESCRIPTION})
endif()
# Stripped as Debian strips: symbols, and the .comment and .note sections
# the compiler leaves.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/StripPackaged.cmake")
include(CPack)
