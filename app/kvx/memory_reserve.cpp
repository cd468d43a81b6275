#include "app/kvx/memory_reserve.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "app/kvx/json_fwd.h"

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
// nothing left. A list lives only while its document is destroyed, so what
// one gives back the next takes: blocks of a power of two bytes, carved
// from the room as first needed and kept on a free list of their size.
constexpr std::size_t ROOM_BYTES = std::size_t{4} << 20;
constexpr std::size_t SMALLEST_SHIFT = 6;  // 64 bytes
constexpr std::size_t SIZES = 17;          // up to 4 MiB

struct WorkRoom {
    explicit WorkRoom(std::byte* block) : begin(block) {}
    std::byte* const begin;
    std::size_t carved = 0;
    std::array<void*, SIZES> free{};  // each free block holds the next one's address
    std::mutex lock;

    bool Holds(const void* block) const {
        const auto* at = static_cast<const std::byte*>(block);
        return std::greater_equal<>()(at, begin) && std::less<>()(at, begin + ROOM_BYTES);
    }
    static std::size_t SizeFor(std::size_t bytes) {
        std::size_t size = 0;
        while ((std::size_t{1} << (size + SMALLEST_SHIFT)) < bytes) ++size;
        return size;
    }
    void* Take(std::size_t bytes) {
        const std::size_t size = SizeFor(bytes);
        if (size >= SIZES) return nullptr;
        const std::lock_guard<std::mutex> held(lock);
        if (void* block = free[size]) {
            std::memcpy(&free[size], block, sizeof(void*));
            return block;
        }
        const std::size_t length = std::size_t{1} << (size + SMALLEST_SHIFT);
        if (ROOM_BYTES - carved < length) return nullptr;
        void* block = begin + carved;
        carved += length;
        return block;
    }
    void Give(void* block, std::size_t bytes) {
        const std::size_t size = SizeFor(bytes);
        const std::lock_guard<std::mutex> held(lock);
        std::memcpy(block, &free[size], sizeof(void*));
        free[size] = block;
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
        void* block = room != nullptr ? room->Take(bytes) : nullptr;
        if (block == nullptr) throw;
        return block;
    }
}

void GiveJsonWork(void* block, std::size_t bytes) noexcept {
    WorkRoom* room = workRoom.load();
    if (room != nullptr && room->Holds(block)) {
        room->Give(block, bytes);
        return;
    }
    ::operator delete(block);
}

}  // namespace kvx::tool
