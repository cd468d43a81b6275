// Blocks that outlive the search that took them. A process that searches
// many models takes the same blocks again and again; freed to the system
// and taken fresh, each page of them faults again on the next search.
// Kept here, the next search on the same thread writes into pages already
// backed. The pool holds at most LIMIT bytes; ReleaseSearchMemory
// (sequence_tree.h) frees them, and they go with their thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kvx {

class BlockPool {
public:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t ready = 0;  // bytes from the start already made ready for writing
    };

    // What the pool holds at most, so that a large search leaves little
    // idle behind it: the kept traces of a mid-sized model.
    static constexpr std::size_t LIMIT = std::size_t{8} << 20;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of size bytes: a held one of exactly that size, or a new one
    // (not made ready). Throws std::bad_alloc when there is no memory.
    Block Take(std::size_t size);
    // Holds a block that Take gave for a later Take, unless that would
    // pass LIMIT; a block not held is freed. Allocates nothing, so that a
    // search can give its blocks back as it goes.
    void Give(Block block) noexcept;
    // Frees every block held.
    void Release() noexcept;
    std::size_t Bytes() const { return bytes_; }

    // The calling thread's pool.
    static BlockPool& OfThisThread();

private:
    std::vector<Block> held_;  // with room for every block out, so that Give never grows it
    std::size_t out_ = 0;      // blocks taken and not given back
    std::size_t bytes_ = 0;
};

}  // namespace kvx
