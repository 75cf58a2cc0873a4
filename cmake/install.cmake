# Installing the desktop game as a Linux game: `cmake --install build --prefix P` puts the
# program in P/bin, its scenes and assets in P/share/ballclimb (found from the program's own
# place, so the tree may be moved), and the menu entry, icons and AppStream data where desktops
# and software centres look. `cpack -G DEB` (scripts/package) makes a Debian package of it.
# Tests, benchmarks, fuzzers and tools are not installed.
include(GNUInstallDirs)

set(BALLCLIMB_APP_ID "studio.ballclimb.Ballclimb")
set(BALLCLIMB_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/ballclimb")
# The path from the installed program's folder to its data, for the program to find it.
file(RELATIVE_PATH data_from_bin "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${BALLCLIMB_INSTALL_DATA_DIR}")
target_compile_definitions(ballclimb PRIVATE BALLCLIMB_DATA_FROM_BIN="${data_from_bin}")

install(TARGETS ballclimb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY scenes/ DESTINATION ${BALLCLIMB_INSTALL_DATA_DIR}/scenes FILES_MATCHING PATTERN "*.json")
install(FILES assets/settings.json assets/house_ads.json DESTINATION ${BALLCLIMB_INSTALL_DATA_DIR}/assets)
# The maskable icon is the browser's launcher icon alone.
install(DIRECTORY assets/art assets/sounds DESTINATION ${BALLCLIMB_INSTALL_DATA_DIR}/assets
  PATTERN "app_icon_maskable.svg" EXCLUDE)
# The terms the game comes under, where Debian keeps a package's.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The font is the system's (fonts-dejavu-core), found through fontconfig as in the build tree.

install(FILES dist/linux/${BALLCLIMB_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/linux/${BALLCLIMB_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The menu's icons, drawn from the app icon at the hicolor theme's usual sizes.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${CMAKE_SOURCE_DIR}/assets/art/app_icon.svg)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${BALLCLIMB_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${icon_svg} -o ${png}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${BALLCLIMB_APP_ID}.svg)

# The Debian package: its dependencies are read off the program by dpkg-shlibdeps, and the font,
# which the program opens by name, is one more.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ballclimb)
set(CPACK_PACKAGE_VENDOR "the Ballclimb studio")
set(CPACK_PACKAGE_CONTACT "the Ballclimb studio <games@ballclimb.studio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: kick a ball up an endless column of floors")
set(CPACK_PACKAGE_DESCRIPTION "Kick a ball up an endless column of floors by tapping left and right, collect
coins and emeralds, and stay ahead of the four saws rising behind it. Coins and
emeralds buy 23 more ball skins; a challenge board pays for points, coins, games
and levels.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ballclimb.studio/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
