# Install rules for the standard layout (configured with -DPOKOPON_SYSTEM_LAYOUT=ON
# -DCMAKE_INSTALL_PREFIX=/usr, as debian/rules does):
#
#   bin/pokopon                          the program
#   lib/<arch>/pokopon/pokopon-sound.so  its sound, loaded while it starts
#   share/pokopon/                       what it reads: music/, key.wav, ReadMe_pkp.txt, voices/
#   share/applications, icons/hicolor    the menu entry and its icon
#   share/metainfo                       what a software centre shows
#   share/man/man1/pokopon.1             the manual page
#
# The program finds its data from its own place (<prefix>/bin -> <prefix>/share/pokopon) and
# keeps each user's settings in their configuration folder; nothing is written under prefix.
# debhelper adds the rest of the Debian package: the copyright file and the changelog, the
# compressed manual page, the stripped program and its debug symbols.

include(GNUInstallDirs)

set(POKOPON_APPSTREAM_ID io.github.pokopon.pokopon)
set(data_dir ${CMAKE_INSTALL_DATADIR}/pokopon)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)

configure_file(${pkg_src}/pokopon.metainfo.xml.in
               ${pkg_out}/${POKOPON_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${pkg_src}/pokopon.1 ${pkg_out}/pokopon.1 @ONLY)

install(TARGETS pokopon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pokopon_sound LIBRARY DESTINATION ${POKOPON_SOUND_MODULE_DIR})
# A module built with SDL2 and SDL2_mixer taken in (POKOPON_SOUND_LIBS) carries their terms.
if(POKOPON_SOUND_LIBS)
  install(FILES ${POKOPON_SOUND_LIBS}/licenses/SDL2.txt ${POKOPON_SOUND_LIBS}/licenses/SDL2_mixer.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)
endif()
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
install(FILES ${pkg_out}/pokopon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
