# Install rules and the Debian package for the standard layout (configured with
# -DPOKOPON_SYSTEM_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr, as scripts/package does):
#
#   bin/pokopon                          the program
#   share/pokopon/                       what it reads: music/, key.wav, ReadMe_pkp.txt, voices/
#   share/applications, icons/hicolor    the menu entry and its icon
#   share/metainfo                       what a software centre shows
#   share/man/man1/pokopon.1.gz          the manual page
#   share/doc/pokopon/                   copyright (machine-readable) and changelog
#
# The program finds its data from its own place (<prefix>/bin -> <prefix>/share/pokopon) and
# keeps each user's settings in their configuration folder; nothing is written under prefix.

include(GNUInstallDirs)

set(POKOPON_APPSTREAM_ID io.github.pokopon.pokopon)
set(data_dir ${CMAKE_INSTALL_DATADIR}/pokopon)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)

find_program(POKOPON_GZIP gzip REQUIRED)

configure_file(${pkg_src}/pokopon.metainfo.xml.in
               ${pkg_out}/${POKOPON_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${pkg_src}/pokopon.1 ${pkg_out}/pokopon.1 @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp (-n), so the
# package is the same from one build to the next.
set(gz_files)
foreach(pair "${pkg_out}/pokopon.1|pokopon.1.gz" "${pkg_src}/debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 src)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${pkg_out}/${name}
    COMMAND ${POKOPON_GZIP} -9 -n -c ${src} > ${pkg_out}/${name}
    DEPENDS ${src}
    VERBATIM)
  list(APPEND gz_files ${pkg_out}/${name})
endforeach()
add_custom_target(pokopon_package_files ALL DEPENDS ${gz_files})
add_dependencies(pokopon pokopon_package_files)

install(TARGETS pokopon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/app/music DESTINATION ${data_dir}
        FILES_MATCHING PATTERN "*.mp3" PATTERN "*.MP3")
install(FILES ${CMAKE_BINARY_DIR}/app/key.wav ${CMAKE_BINARY_DIR}/app/ReadMe_pkp.txt
        DESTINATION ${data_dir})
list(TRANSFORM POKOPON_VOICE_FILES PREPEND ${POKOPON_VOICE_DIR}/ OUTPUT_VARIABLE voice_sources)
install(FILES ${voice_sources} DESTINATION ${data_dir}/voices/${POKOPON_VOICE_NAME})

install(FILES ${pkg_src}/pokopon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${POKOPON_APPSTREAM_ID}.desktop)
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES resources/icon.png DESTINATION ${icons}/32x32/apps RENAME pokopon.png)
install(FILES resources/icon-64.png DESTINATION ${icons}/64x64/apps RENAME pokopon.png)
install(FILES resources/icon-128.png DESTINATION ${icons}/128x128/apps RENAME pokopon.png)
install(FILES resources/icon.svg DESTINATION ${icons}/scalable/apps RENAME pokopon.svg)
install(FILES ${pkg_out}/${POKOPON_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg_out}/pokopon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_src}/debian/copyright ${pkg_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pokopon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pokopon)
set(CPACK_PACKAGE_VENDOR "the pokopon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Japanese music player for young children, played from the keypad")
# The long description only: CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Up to nine mp3 files of a folder become large numbered buttons in one
window, and a Japanese voice says the number and the name of the button in
focus. A child presses a number on the numeric keypad to hear that track, or
counts up to it with the 0 key and plays it with Enter; the star key tells
the time, calling the child by name.
.
Demo tracks and a Japanese voice (HTS voice tohoku-f01, CC-BY 4.0) come with
the program, so it talks and plays out of the box.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "pokopon developers <pokopon@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links come from dpkg-shlibdeps. What no link shows is named here:
# Qt's X11 platform plugin (loaded at run time), Open JTalk (run as a program) with its
# dictionary, and a Japanese font. Keep in step with scripts/runtime-packages.txt.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, open-jtalk, open-jtalk-mecab-naist-jdic, fonts-ipafont-gothic")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
include(CPack)
