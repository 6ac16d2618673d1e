# Run by ctest: cmake -DCXX=<compiler> -DDIR=<folder of the .includes lists>
#                    -DIMPLICIT=<the compiler's own include folders, |-separated> -P this file.
# Each case is "library|header|sees" or "library|header|hidden": the header must compile,
# or must not be found at all, with the include folders of that library's own code.
set(cases
  # The helpers at the bottom see nothing else of the program, and no Qt.
  "pokopon_base|base/FileBytes.h|sees"
  "pokopon_base|core/SpeechEngine.h|hidden"
  "pokopon_base|speech/Markup.h|hidden"
  "pokopon_base|playback/SdlAudio.h|hidden"
  "pokopon_base|<QString>|hidden"
  # The interfaces stand alone.
  "pokopon_interfaces|core/MediaPlayer.h|sees"
  "pokopon_interfaces|core/Player.h|hidden"
  "pokopon_interfaces|speech/Markup.h|hidden"
  # The core: its interfaces and the helpers below it; nothing of speech (it writes its markup
  # with base), no window, no adapter, no Qt.
  "pokopon_core|core/Player.h|sees"
  "pokopon_core|base/SpeechMarkup.h|sees"
  "pokopon_core|speech/Markup.h|hidden"
  "pokopon_core|playback/SdlMediaPlayer.h|hidden"
  "pokopon_core|speech/OpenJTalkEngine.h|hidden"
  "pokopon_core|panel/MainWindow.h|hidden"
  "pokopon_core|dialogs/QtMessageBoxes.h|hidden"
  "pokopon_core|input/KeyMapping.h|hidden"
  "pokopon_core|<QWidget>|hidden"
  # The speech markup is plain text, read with the vocabulary it is written with.
  "pokopon_speech_markup|speech/Markup.h|sees"
  "pokopon_speech_markup|base/SpeechMarkup.h|sees"
  "pokopon_speech_markup|speech/OpenJTalkEngine.h|hidden"
  "pokopon_speech_markup|core/SpeechEngine.h|hidden"
  # The adapters see the interfaces they implement, not the core's logic nor each other.
  "pokopon_speech|speech/OpenJTalkEngine.h|sees"
  "pokopon_speech|base/FileBytes.h|sees"
  "pokopon_speech|core/Player.h|hidden"
  "pokopon_speech|playback/SdlSpeechOutput.h|hidden"
  "pokopon_playback|playback/SdlMediaPlayer.h|sees"
  "pokopon_playback|base/FileBytes.h|sees"
  "pokopon_playback|core/Player.h|hidden"
  "pokopon_playback|speech/OpenJTalkEngine.h|hidden"
  "pokopon_playback|speech/Markup.h|hidden"
  # The shared wiring sees the core and the sound adapters it wires, and no window.
  "pokopon_assembly|assembly/PlayerSound.h|sees"
  "pokopon_assembly|core/LoudnessMeasurer.h|sees"
  "pokopon_assembly|panel/MainWindow.h|hidden"
  "pokopon_assembly|<QWidget>|hidden"
  "pokopon_core|assembly/PlayerSound.h|hidden"
  "pokopon_playback|assembly/PlayerSound.h|hidden"
  # The Linux program's loader sees the interface the sound module hands out, and none of
  # what stands behind it: the program itself links no sound library.
  "pokopon_sound_loader|assembly/SoundParts.h|sees"
  "pokopon_sound_loader|assembly/PlayerSound.h|hidden"
  "pokopon_sound_loader|playback/SdlAudio.h|hidden"
  "pokopon_input|core/VirtualKeys.h|sees"
  "pokopon_input|core/Player.h|hidden"
  "pokopon_input|panel/MainWindow.h|hidden"
  # The shared look of the windows is Qt alone; the core never sees it.
  "pokopon_look|look/Look.h|sees"
  "pokopon_look|core/Player.h|hidden"
  "pokopon_core|look/Look.h|hidden"
  # The windows reach the core and the look; they do not reach the sound and speech adapters.
  "pokopon_dialogs|look/Look.h|sees"
  "pokopon_panel|look/Look.h|sees"
  "pokopon_dialogs|core/Player.h|sees"
  "pokopon_dialogs|panel/MainWindow.h|hidden"
  "pokopon_dialogs|playback/SdlAudio.h|hidden"
  "pokopon_dialogs|speech/OpenJTalkEngine.h|hidden"
  "pokopon_panel|core/Player.h|sees"
  "pokopon_panel|dialogs/FolderDialog.h|hidden"
  "pokopon_panel|playback/SdlAudio.h|hidden"
  "pokopon_panel|speech/OpenJTalkEngine.h|hidden"
)

string(REPLACE "|" ";" implicit "${IMPLICIT}")
set(failures 0)
set(probe ${DIR}/probe.cpp)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  if(NOT EXISTS ${DIR}/${target}.includes)
    message(FATAL_ERROR "no include list for ${target} in ${DIR}")
  endif()
  file(STRINGS ${DIR}/${target}.includes dirs)
  if(implicit)
    list(REMOVE_ITEM dirs ${implicit})
  endif()
  list(REMOVE_DUPLICATES dirs)
  list(TRANSFORM dirs PREPEND -I)
  if(header MATCHES "^<")
    file(WRITE ${probe} "#include ${header}\n")
    string(REGEX REPLACE "^<(.*)>$" "\\1" name "${header}")
  else()
    file(WRITE ${probe} "#include \"${header}\"\n")
    set(name "${header}")
  endif()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${dirs} ${probe}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(expected STREQUAL "sees")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${target} should see ${header}:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    # The probe's one include must be what stopped the compiler, and for want of that very
    # header: GCC says "fatal error: core/X.h: No such file or directory", clang
    # "fatal error: 'core/X.h' file not found". A header that is found but fails to compile
    # does not count as hidden.
    string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" pattern "${name}")
    string(REGEX MATCH "probe\\.cpp:1:[0-9]+: fatal error: '?${pattern}'?[: ]" missing
           "${errors}")
    if(status EQUAL 0 OR NOT missing)
      message(SEND_ERROR "${target} should not see ${header}:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
list(LENGTH cases total)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${total} layering cases failed")
endif()
message(STATUS "all ${total} layering cases hold")
