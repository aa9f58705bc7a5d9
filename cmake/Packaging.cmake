# Installing Zephlink as a desktop program, and its Debian package.
#
# cmake --install puts the program in bin/, its chart module in lib/zephlink/, its menu entry in
# share/applications, its icon in the hicolor theme (the SVG, and PNGs rendered from it at build
# time for the desktops that ask for fixed sizes), its AppStream metainfo in share/metainfo, its
# manual page in share/man/man1 and its copyright notice and changelog in share/doc/zephlink.
# `cpack -G DEB` packs the same tree with the Qt runtime packages it links and the install step
# that lets it send echoes.
include(GNUInstallDirs)

set(ZL_APP_ID example.morvane.Zephlink)
set(ZL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZL_ICON_SVG ${CMAKE_SOURCE_DIR}/res/artwork/zephlink.svg)
set(ZL_ICON_ROOT ${CMAKE_BINARY_DIR}/icons/hicolor)

# Drawn by the tool that draws the program's own pictures (cmake/Artwork.cmake), at 1x only.
set(icon_pngs)
set(icon_pictures)
foreach(size ${ZL_ICON_SIZES})
  list(APPEND icon_pngs ${ZL_ICON_ROOT}/${size}x${size}/apps/zephlink.png)
  list(APPEND icon_pictures ${size}x${size}/apps/zephlink=zephlink.svg:-:${size}x${size})
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND zl_render_artwork --1x ${ZL_ARTWORK_DIR} ${ZL_ICON_ROOT} ${icon_pictures}
  DEPENDS zl_render_artwork ${ZL_ICON_SVG}
  COMMENT "Rendering the program icon")
add_custom_target(zl_icons ALL DEPENDS ${icon_pngs})

configure_file(${CMAKE_SOURCE_DIR}/packaging/${ZL_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${ZL_APP_ID}.metainfo.xml @ONLY)

# The manual page and the changelog go compressed, as Debian keeps them; -n leaves the name and
# time out of the header, so the same text always gives the same bytes.
set(ZL_DOC_ROOT ${CMAKE_BINARY_DIR}/doc)
set(ZL_MANPAGE_GZ ${ZL_DOC_ROOT}/zephlink.1.gz)
set(ZL_CHANGELOG_GZ ${ZL_DOC_ROOT}/changelog.gz)
add_custom_command(OUTPUT ${ZL_MANPAGE_GZ} ${ZL_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZL_DOC_ROOT}
  COMMAND sh -c "gzip -9n <\"$1\" >\"$2\" && gzip -9n <\"$3\" >\"$4\""
    sh ${CMAKE_SOURCE_DIR}/docs/zephlink.1 ${ZL_MANPAGE_GZ}
    ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${ZL_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/zephlink.1 ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the manual page and the changelog"
  VERBATIM)
add_custom_target(zl_docs ALL DEPENDS ${ZL_MANPAGE_GZ} ${ZL_CHANGELOG_GZ})

install(TARGETS zephlink RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Latency History's charts, which the program loads from here (relative to its own folder)
# when the first chart opens.
install(TARGETS zephlink_history LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zephlink)
# The probe helper beside it: the one file the install step may give the raw-socket right.
install(TARGETS zephlink-probe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/zephlink)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${ZL_ICON_SIZES})
  install(FILES ${ZL_ICON_ROOT}/${size}x${size}/apps/zephlink.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ZL_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The route watch as a systemd user unit (zephlink-watch@HOST), where the user's systemd looks
# under the prefix (/usr/lib/systemd/user for the package).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/zephlink-watch@.service
  DESTINATION lib/systemd/user)
# Named after the package, not the project (GNUInstallDirs' DOCDIR would be doc/Zephlink). The
# package's version has no Debian revision: it is a native package, whose one changelog is
# changelog.gz.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${ZL_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zephlink)

# The Debian package.
set(CPACK_PACKAGE_NAME zephlink)
set(CPACK_PACKAGE_VENDOR "The Zephlink team")
set(CPACK_PACKAGE_CONTACT "The Zephlink team <zephlink@morvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network link tester for players of Morvane")
# Lines of at most 72 characters: dpkg shows them indented by one, on 80-column terminals.
set(CPACK_PACKAGE_DESCRIPTION
  "Zephlink tells a player of the online game Morvane how good the network\n\
link to the game's servers is: a Link Test that pings and polls a server\n\
and rates the link, with a traceroute, polls of every hop and a report\n\
for the support desk when the link is poor; also ping, continuous\n\
polling, traceroute, DNS and WHOIS. zephlink --report runs the Link Test\n\
in a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap, for the install step; the Qt libraries come from the links of the program and of the
# chart module, Qt Charts from the module's (shlibdeps reads every ELF file of the package).
# libsqlite3-0 holds the record; shlibdeps finds it too, and it is named so the package says so
# where shlibdeps is off.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, libsqlite3-0")
# xdg-open hands the report to the desktop's mail program and the links to its browser; without
# it the program says so and offers the report to copy.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
