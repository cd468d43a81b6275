# Cross-builds 64-bit Windows programs on Debian with mingw-w64
# (g++-mingw-w64-x86-64). The posix flavour of the compiler provides
# std::thread and friends; -static puts its runtime into each .exe so that
# the programs run on a bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KVX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target only: the build machine's cairo is no use.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs through wine, in a wine prefix of the build
# folder's own (made on first use), without wine's debug chatter.
find_program(KVX_WINE NAMES wine64 wine)
if(KVX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all ${KVX_WINE})
endif()
