# What the program reads from its folder at start, made into ${POKOPON_APP_DIR} for both
# systems: music/ with the demo tracks, key.wav, ReadMe_pkp.txt (Shift-JIS) and the Japanese
# voice in voices/. Only missing or outdated generated files are made, so a rebuild stays fast
# and a music folder someone filled by hand is left alone. Gives the targets
# pokopon_app_files and pokopon_demo_music.
find_program(POKOPON_SOX sox REQUIRED)
find_program(POKOPON_LAME lame REQUIRED)
find_program(POKOPON_ICONV iconv REQUIRED)

set(make_content ${CMAKE_SOURCE_DIR}/scripts/make-demo-content)
set(help_source ${CMAKE_SOURCE_DIR}/resources/ReadMe_pkp.utf8.txt)

add_custom_command(
  OUTPUT ${POKOPON_APP_DIR}/key.wav
  COMMAND bash ${make_content} click ${POKOPON_APP_DIR}/key.wav
  DEPENDS ${make_content}
  COMMENT "Making the key click sound"
  VERBATIM)
add_custom_command(
  OUTPUT ${POKOPON_APP_DIR}/ReadMe_pkp.txt
  COMMAND bash ${make_content} readme ${help_source} ${POKOPON_APP_DIR}/ReadMe_pkp.txt
  DEPENDS ${make_content} ${help_source}
  COMMENT "Converting the help text to Shift-JIS"
  VERBATIM)

# The voice that ships with the program, with its licence beside it, so the app folder talks
# without anything installed elsewhere.
set(voice_files)
foreach(name IN LISTS POKOPON_VOICE_FILES)
  set(out ${POKOPON_APP_DIR}/voices/${POKOPON_VOICE_NAME}/${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${POKOPON_VOICE_DIR}/${name} ${out}
    DEPENDS ${POKOPON_VOICE_DIR}/${name}
    VERBATIM)
  list(APPEND voice_files ${out})
endforeach()

add_custom_target(pokopon_app_files ALL
  DEPENDS ${POKOPON_APP_DIR}/key.wav ${POKOPON_APP_DIR}/ReadMe_pkp.txt ${voice_files})

# Runs on every build: the script itself decides (in milliseconds) whether the demo tracks
# are missing or were made by an older version of it.
add_custom_target(pokopon_demo_music ALL
  COMMAND bash ${make_content} music ${POKOPON_APP_DIR}/music
  VERBATIM)
