// Counting, and failing on purpose, what a test allocates. Only for a test
// executable of its own that links kvxcountingallocator, which replaces the
// global operator new and delete for the whole program.
#pragma once

#include <cstddef>
#include <limits>

namespace kvx::testing {

struct AllocationLimits {
    std::size_t failAt = 0;  // the allocation that fails, 1 the first; 0 none
    std::size_t liveLimit = std::numeric_limits<std::size_t>::max();  // bytes held at once
};

// While one lives, every allocation through operator new is counted, and
// those that limits rule out fail with std::bad_alloc. One at a time.
class CountedAllocations {
public:
    explicit CountedAllocations(AllocationLimits limits = {});
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    std::size_t count() const;      // allocations asked for, failed ones included
    std::size_t allocated() const;  // bytes handed out
};

}  // namespace kvx::testing
