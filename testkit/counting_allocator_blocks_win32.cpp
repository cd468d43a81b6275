#include <malloc.h>

#include <cstdlib>

#include "testkit/counting_allocator_blocks.h"

namespace kvx::testing {

// Windows has no aligned_alloc whose blocks free() takes back; nothing
// tested asks for more than the ordinary alignment there, and a request for
// more fails loudly.
void* AllocateBlock(std::size_t n, std::size_t alignment) {
    return alignment <= alignof(std::max_align_t) ? std::malloc(n == 0 ? 1 : n) : nullptr;
}

std::size_t BlockSize(void* p) { return ::_msize(p); }

}  // namespace kvx::testing
