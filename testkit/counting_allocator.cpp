/*
 * Replaces the program's operator new and delete so that every form shown here runs through
 * Allocate or Release, which keep their figures in one global ledger. Constructing a
 * CountedAllocations clears the ledger and starts the count, and destroying it stops the count.
 * Since the ledger is shared, a second object would wipe the figures of the first. Outside a
 * count, requests go straight to AllocateBlock and free().
 */
#include "testkit/counting_allocator.h"

#include <cstdlib>
#include <new>

#include "testkit/counting_allocator_blocks.h"

namespace {

// Global by necessity: operator new has no other way in.
struct Ledger {
    bool counting = false;
    std::size_t count = 0;      // allocations asked for while counting
    std::size_t allocated = 0;  // every byte handed out while counting
    std::size_t live = 0;       // of those, the ones not yet given back
    kvx::testing::AllocationLimits limits;
};
Ledger ledger;

void* Allocate(std::size_t n, std::size_t alignment) {
    if (ledger.counting) {
        // The count goes up before the test, so a failed request is counted as well. With failAt 3
        // the third request throws and the fourth goes through again; failAt 0 never matches, as
        // the count is at least 1 here.
        if (++ledger.count == ledger.limits.failAt) throw std::bad_alloc();
        if (n > ledger.limits.liveLimit - ledger.live) throw std::bad_alloc();
    }
    void* p = kvx::testing::AllocateBlock(n, alignment);
    if (p == nullptr) throw std::bad_alloc();
    if (ledger.counting) {
        ledger.allocated += n;
        // live takes the block's real size because Release has only the pointer to go by and must
        // subtract the same number. If a request for 20 bytes gets a block of 24, allocated grows
        // by 20 and live by 24.
        ledger.live += kvx::testing::BlockSize(p);
    }
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    if (ledger.counting) {
        // Memory from before the count began may come back during it.
        const std::size_t n = kvx::testing::BlockSize(p);
        // live is unsigned, so it stops at 0 instead of wrapping round to a huge number.
        ledger.live = ledger.live > n ? ledger.live - n : 0;
    }
    std::free(p);
}

// Turns the exception into a null pointer, so the nothrow forms obey the same limits; an exception
// leaving a noexcept function would end the program.
void* AllocateOrNull(std::size_t n, std::size_t alignment) noexcept {
    try {
        return Allocate(n, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Alignment 0 stands for the ordinary alignment and leads AllocateBlock to malloc.
void* operator new(std::size_t n) { return Allocate(n, 0); }
void* operator new[](std::size_t n) { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The size passed in is not needed, as Release asks the C library for it.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace kvx::testing {

CountedAllocations::CountedAllocations(AllocationLimits limits) {
    ledger = {true, 0, 0, 0, limits};
}

CountedAllocations::~CountedAllocations() { ledger.counting = false; }

std::size_t CountedAllocations::count() const { return ledger.count; }

std::size_t CountedAllocations::allocated() const { return ledger.allocated; }

}  // namespace kvx::testing
