// Page prefaulting on Linux: one madvise over the whole pages.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "app/common/memory_prefault.h"

namespace kvx::platform {

void PrefaultForWriting(char* begin, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages only: from the first page boundary in the range.
    const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(begin) % page) % page;
    if (size <= skip) return;
    const std::size_t length = (size - skip) / page * page;
    // Older kernels refuse the advice (EINVAL): the pages then fault one by one.
    if (length > 0) ::madvise(begin + skip, length, MADV_POPULATE_WRITE);
#else
    // Headers from before the advice: the pages fault one by one.
    (void)begin;
    (void)size;
#endif
}

}  // namespace kvx::platform
