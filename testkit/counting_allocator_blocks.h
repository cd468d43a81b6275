// The C library's blocks and their real sizes, for the counting allocator:
// from counting_allocator_blocks_posix.cpp or _win32.cpp, whichever CMake
// builds.
#pragma once

#include <cstddef>

namespace kvx::testing {

// A block of at least n bytes at the alignment asked for; nullptr when none.
void* AllocateBlock(std::size_t n, std::size_t alignment);
// The bytes the C library really gave for p, which free() takes back.
std::size_t BlockSize(void* p);

}  // namespace kvx::testing
