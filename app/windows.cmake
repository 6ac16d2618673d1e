# The Windows program's portable folder, ${CMAKE_BINARY_DIR}/app: pokopon.exe with, beside it,
# what it reads at start (content.cmake), Open JTalk with its dictionary in dic\, the DLLs the
# program loads, and licenses\ with the terms of everything in the folder that is not ours.
# No pokopon.ini: the program writes its own. scripts/package-windows zips the folder and
# makes the installer from it.
set(POKOPON_APP_DIR ${CMAKE_BINARY_DIR}/app)

# Read into the top level: the block keeps this file's variables out of it.
block()
include(${CMAKE_CURRENT_LIST_DIR}/content.cmake)

# Debian's dictionary is architecture-independent: its files serve open_jtalk.exe unchanged.
find_path(POKOPON_JTALK_DICTIONARY sys.dic PATHS /var/lib/mecab/dic/open-jtalk/naist-jdic
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(dictionary_files char.bin left-id.def matrix.bin pos-id.def rewrite.def right-id.def sys.dic
                     unk.dic)

# The licence texts build-windows-libs gathered with the libraries (SDL2, SDL2_mixer, mpg123,
# libebur128, hts_engine, Open JTalk with MeCab and the dictionary, and the mingw-w64 and GCC
# runtimes linked into every program), and our own.
file(GLOB licence_texts LIST_DIRECTORIES false ${POKOPON_MINGW_PREFIX}/licenses/*.txt)
if(NOT licence_texts)
  message(FATAL_ERROR "No licence texts in ${POKOPON_MINGW_PREFIX}/licenses")
endif()

set(windows_files)
# pokopon_windows_copy(<source> <destination relative to the folder>)
function(pokopon_windows_copy source destination)
  set(out ${POKOPON_APP_DIR}/${destination})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${out}
    DEPENDS ${source}
    VERBATIM)
  set(windows_files ${windows_files} ${out} PARENT_SCOPE)
endfunction()

pokopon_windows_copy(${POKOPON_MINGW_PREFIX}/bin/open_jtalk.exe open_jtalk.exe)
foreach(name IN LISTS dictionary_files)
  pokopon_windows_copy(${POKOPON_JTALK_DICTIONARY}/${name} dic/${name})
endforeach()
foreach(text IN LISTS licence_texts)
  get_filename_component(name ${text} NAME)
  pokopon_windows_copy(${text} licenses/${name})
endforeach()
pokopon_windows_copy(${CMAKE_SOURCE_DIR}/LICENSE licenses/pokopon.txt)

add_custom_target(pokopon_windows_files ALL DEPENDS ${windows_files})
endblock()

# The program itself comes from the Windows front end, which may be declared after this file is
# read: the wiring waits until the whole project has been read.
function(pokopon_windows_wire_program)
  if(NOT TARGET pokopon)
    return()
  endif()
  set_target_properties(pokopon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POKOPON_APP_DIR})
  add_dependencies(pokopon pokopon_app_files pokopon_demo_music pokopon_windows_files)
  # The DLLs it loads, followed through the DLLs they load in turn, taken from where the
  # libraries were built; Windows' own DLLs stay behind. Run on every build (it takes
  # milliseconds), so a DLL the program no longer needs leaves the folder.
  add_custom_target(pokopon_windows_dlls ALL
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/windows/runtime-dlls $<TARGET_FILE:pokopon>
            ${POKOPON_APP_DIR} ${POKOPON_MINGW_PREFIX}/bin
    DEPENDS pokopon
    COMMENT "Copying the DLLs pokopon.exe loads"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pokopon_windows_wire_program)

# The version the downloads are named after, for scripts/package-windows.
file(WRITE ${CMAKE_BINARY_DIR}/pokopon-version.txt "${PROJECT_VERSION}\n")
