#include "app/kvx/memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory_resource>
#include <mutex>
#include <new>

#include "app/kvx/json.h"

namespace kvx::tool {

namespace {

// Enough for a model's line and for what else unwinds.
constexpr std::size_t RESERVE_BYTES = std::size_t{4} << 20;

std::atomic<void*> reserve{nullptr};

void GiveBackReserve() {
    // The allocation is not tried again: it fails, with the reserve free
    // for what unwinds.
    std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

// Room for the work lists of documents destroyed when the allocator has
// nothing left: a list lives only while its document is destroyed, so
// what one job gives back the next one takes. Lists larger than a pool's
// block come from the buffer once and are not reused; a document of that
// size (tens of thousands of values) is not what a job that ran out holds.
constexpr std::size_t ROOM_BYTES = std::size_t{4} << 20;

struct WorkRoom {
    explicit WorkRoom(std::byte* block)
        : begin(block),
          buffer(block, ROOM_BYTES, std::pmr::null_memory_resource()),
          pools(std::pmr::pool_options{4, std::size_t{1} << 20}, &buffer) {}
    std::byte* begin;
    std::pmr::monotonic_buffer_resource buffer;
    std::pmr::unsynchronized_pool_resource pools;
    std::mutex lock;

    bool Holds(const void* block) const {
        const auto* at = static_cast<const std::byte*>(block);
        return std::greater_equal<>()(at, begin) && std::less<>()(at, begin + ROOM_BYTES);
    }
};

// Made once, before any job starts, and kept to the end of the process.
std::atomic<WorkRoom*> workRoom{nullptr};

void HoldWorkRoom() {
    if (workRoom.load() != nullptr) return;
    auto* block = static_cast<std::byte*>(std::malloc(ROOM_BYTES));
    if (block == nullptr) return;
    workRoom.store(new (std::nothrow) WorkRoom(block));
}

}  // namespace

void HoldMemoryReserve() {
    HoldWorkRoom();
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

void* TakeJsonWork(std::size_t bytes) {
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc&) {
        WorkRoom* room = workRoom.load();
        if (room == nullptr) throw;
        const std::lock_guard<std::mutex> held(room->lock);
        return room->pools.allocate(bytes);  // bad_alloc when the room is full too
    }
}

void GiveJsonWork(void* block, std::size_t bytes) noexcept {
    WorkRoom* room = workRoom.load();
    if (room != nullptr && room->Holds(block)) {
        const std::lock_guard<std::mutex> held(room->lock);
        room->pools.deallocate(block, bytes);
        return;
    }
    ::operator delete(block);
}

}  // namespace kvx::tool
