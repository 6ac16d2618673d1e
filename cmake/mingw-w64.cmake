# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant: the code
# uses std::thread and std::mutex). The libraries come from scripts/build-windows-libs, whose
# folder is given as POKOPON_MINGW_PREFIX; the tests run under Wine.
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake \
#         -DPOKOPON_MINGW_PREFIX="$(scripts/build-windows-libs | tail -n1)"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Read again for every try_compile project, so the prefix must travel with it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POKOPON_MINGW_PREFIX)
if(NOT POKOPON_MINGW_PREFIX)
  message(FATAL_ERROR "Set POKOPON_MINGW_PREFIX to the folder scripts/build-windows-libs prints")
endif()
set(CMAKE_FIND_ROOT_PATH ${POKOPON_MINGW_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the cross-built libraries and none of the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} ${POKOPON_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Debian's wine64 keeps its program in Wine's library folder, off the path.
find_program(POKOPON_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(POKOPON_WINE64 wine64)
if(POKOPON_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${POKOPON_WINE64})
endif()
