#include "app/kvx/memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kvx::tool {

namespace {

// Enough for a model's line and for unwinding the documents of every job.
constexpr std::size_t RESERVE_BYTES = std::size_t{4} << 20;

std::atomic<void*> reserve{nullptr};

void GiveBackReserve() {
    // The allocation is not tried again: it fails, with the reserve free
    // for what unwinds.
    std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

}  // namespace

void HoldMemoryReserve() {
    RenewMemoryReserve();
    std::set_new_handler(GiveBackReserve);
}

void RenewMemoryReserve() {
    if (reserve.load() != nullptr) return;
    void* block = std::malloc(RESERVE_BYTES);
    if (block == nullptr) return;
    void* none = nullptr;
    if (!reserve.compare_exchange_strong(none, block)) std::free(block);
}

}  // namespace kvx::tool
