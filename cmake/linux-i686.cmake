# 32-bit x86 Linux programs from a 64-bit Debian with g++-multilib:
# g++ -m32, and libraries looked for among the i386 ones only (the 64-bit
# GoogleTest, benchmark and cairo do not link). GoogleTest is then built
# from its sources; the build adds SSE2 arithmetic itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig)
