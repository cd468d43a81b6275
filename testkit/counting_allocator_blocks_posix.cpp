/*
 * Takes ordinary blocks from malloc and more strictly aligned ones from aligned_alloc, both of
 * which free() accepts.
 */
#include <malloc.h>

#include <cstdlib>

#include "testkit/counting_allocator_blocks.h"

namespace kvx::testing {

void* AllocateBlock(std::size_t n, std::size_t alignment) {
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    return alignment <= alignof(std::max_align_t)
               ? std::malloc(n == 0 ? 1 : n)
               : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
}

std::size_t BlockSize(void* p) { return ::malloc_usable_size(p); }

}  // namespace kvx::testing
