# The Debian package (`make package`): the programs in /usr/lib/orvalis with links in /usr/bin, the
# shipped data in /usr/share/orvalis, where the programs look for it two levels above their folder.

add_executable(IconExport ${CMAKE_SOURCE_DIR}/packaging/IconExport.cpp)
target_link_libraries(IconExport PRIVATE orvalis_core brinomel_lib)

set(ORVALIS_APP_ID gr.orvalis.Orvalis)
set(ORVALIS_REMINDER_ID gr.orvalis.Brinomel)
set(ORVALIS_ICON_THEME ${CMAKE_BINARY_DIR}/package-icons/hicolor)
add_custom_command(OUTPUT ${ORVALIS_ICON_THEME}/256x256/apps/${ORVALIS_APP_ID}.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVALIS_ICON_THEME}
  COMMAND IconExport ${ORVALIS_ICON_THEME} ${ORVALIS_APP_ID} ${ORVALIS_REMINDER_ID}
  DEPENDS IconExport
  COMMENT "Drawing the package's icons")
add_custom_target(package_icons ALL DEPENDS ${ORVALIS_ICON_THEME}/256x256/apps/${ORVALIS_APP_ID}.png)

# SOURCE_DATE_EPOCH, when set, makes the dates of the release and the changelog repeatable.
string(TIMESTAMP ORVALIS_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ORVALIS_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ORVALIS_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${ORVALIS_APP_ID}.metainfo.xml
  ${ORVALIS_PACKAGE_FILES}/${ORVALIS_APP_ID}.metainfo.xml @ONLY)
# The release's revision makes it a Debian revision of the version, whose changelog Debian names so.
# Its entries (packaging/changes) name the schema version the release brings an office to, as the
# program declares it.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/platform/engines/SchemaVersion.h ORVALIS_SCHEMA_LINE REGEX "^constexpr int SchemaVersion = [0-9]+;")
string(REGEX MATCH "[0-9]+" ORVALIS_SCHEMA_VERSION "${ORVALIS_SCHEMA_LINE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changes ${CMAKE_SOURCE_DIR}/src/platform/engines/SchemaVersion.h)
file(READ ${CMAKE_SOURCE_DIR}/packaging/changes ORVALIS_CHANGES)
string(CONFIGURE "${ORVALIS_CHANGES}" ORVALIS_CHANGES @ONLY)
file(WRITE ${ORVALIS_PACKAGE_FILES}/changelog.Debian
  "orvalis (${ORVALIS_RELEASE}) stable; urgency=medium\n\n"
  "${ORVALIS_CHANGES}\n"
  " -- Orvalis developers <orvalis@orvalis.gr>  ${ORVALIS_CHANGELOG_DATE}\n")
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${ORVALIS_PACKAGE_FILES}/changelog.Debian.gz
  COMMAND ${GZIP} -9nc ${ORVALIS_PACKAGE_FILES}/changelog.Debian > ${ORVALIS_PACKAGE_FILES}/changelog.Debian.gz
  DEPENDS ${ORVALIS_PACKAGE_FILES}/changelog.Debian)
# Each program's manual in English and, as the programs speak, in Greek (packaging/el).
set(ORVALIS_MANUALS)
set(ORVALIS_MANUALS_EL)
file(MAKE_DIRECTORY ${ORVALIS_PACKAGE_FILES}/el)
foreach(program Orvalis Brinomel OrvalisSetup)
  foreach(language en el)
    if(language STREQUAL "el")
      set(source ${CMAKE_SOURCE_DIR}/packaging/el/${program}.1)
      set(made ${ORVALIS_PACKAGE_FILES}/el/${program}.1.gz)
      list(APPEND ORVALIS_MANUALS_EL ${made})
    else()
      set(source ${CMAKE_SOURCE_DIR}/packaging/${program}.1)
      set(made ${ORVALIS_PACKAGE_FILES}/${program}.1.gz)
      list(APPEND ORVALIS_MANUALS ${made})
    endif()
    add_custom_command(OUTPUT ${made} COMMAND ${GZIP} -9nc ${source} > ${made} DEPENDS ${source})
  endforeach()
endforeach()
add_custom_target(package_docs ALL DEPENDS ${ORVALIS_PACKAGE_FILES}/changelog.Debian.gz ${ORVALIS_MANUALS} ${ORVALIS_MANUALS_EL})
# The links point beside the programs' folder, as Debian asks of links within one top folder. The
# setup step is on the path too: an administrator is told to run "OrvalisSetup --office" by name.
foreach(program Orvalis Brinomel OrvalisSetup)
  file(CREATE_LINK ../lib/orvalis/${program} ${ORVALIS_PACKAGE_FILES}/${program} SYMBOLIC)
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS Orvalis Brinomel OrvalisSetup RUNTIME DESTINATION lib/orvalis)
install(FILES ${ORVALIS_PACKAGE_FILES}/Orvalis ${ORVALIS_PACKAGE_FILES}/Brinomel ${ORVALIS_PACKAGE_FILES}/OrvalisSetup
  DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Templates/LABELS.TPL DESTINATION share/orvalis/Templates)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ORVALIS_APP_ID}.desktop
              ${CMAKE_SOURCE_DIR}/packaging/${ORVALIS_REMINDER_ID}.desktop DESTINATION share/applications)
install(FILES ${ORVALIS_PACKAGE_FILES}/${ORVALIS_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${ORVALIS_ICON_THEME} DESTINATION share/icons)
install(FILES ${ORVALIS_MANUALS} DESTINATION share/man/man1)
install(FILES ${ORVALIS_MANUALS_EL} DESTINATION share/man/el/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ORVALIS_PACKAGE_FILES}/changelog.Debian.gz
  DESTINATION share/doc/orvalis)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME orvalis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVALIS_REVISION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvalis developers <orvalis@orvalis.gr>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link become the package's dependencies through dpkg-shlibdeps: Qt,
# SQLite, OpenSSL, zstd (the backups' packed databases), libical.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The server's client library is opened when an office on a server is reached, so no program links it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
# Writer opens the label sheets and the advertisements, Calc the exported spreadsheets; on a Wayland
# desktop the program runs natively with Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer, libreoffice-calc, xdg-utils, qt6-wayland")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office software of a real-estate agency")
# CPack puts the summary above this text, indents its lines and turns the empty one into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvalis keeps the agency's estates, requests, clients, partner agents and
catalogues, matches estates to requests, prints, mails, publishes to the
agency's web site and exchanges records with partner agencies, in Greek.

Brinomel sits in the notification area and raises the alarms of
appointments and reminders.")
include(CPack)

