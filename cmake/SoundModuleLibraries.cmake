# Writes the libraries the sound module loads, as C string literals, those that others
# depend on first: the program loads them one by one before the module, so that the dynamic
# loader's lock, which every load holds and the window's thread needs for a new thread or a
# plugin, is never held for long. Only a speed-up: an empty or stale list loads the same.
#   cmake -DMODULE=pokopon-sound.so -DOUT=SoundModuleLibraries.inc -P SoundModuleLibraries.cmake
execute_process(COMMAND ldd ${MODULE} OUTPUT_VARIABLE listed RESULT_VARIABLE failed
                ERROR_QUIET)
set(names "")
if(NOT failed)
  string(REPLACE "\n" ";" lines "${listed}")
  foreach(line IN LISTS lines)
    # "\tlibSDL2-2.0.so.0 => /lib/x86_64-linux-gnu/libSDL2-2.0.so.0 (0x...)"
    if(line MATCHES "^[ \t]*(lib[^ \t/]+\\.so[^ \t]*) => /")
      list(PREPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
set(text "// Generated from ldd of the sound module; see cmake/SoundModuleLibraries.cmake.\n")
foreach(name IN LISTS names)
  string(APPEND text "\"${name}\",\n")
endforeach()
# Rewritten only when it changed, so that the program is not rebuilt for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} before)
endif()
if(NOT "${before}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
