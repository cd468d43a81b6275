// What a search without a trace remembers of the sub-lists it has decided:
// whether each has a tree and, when it has, the splitter at its root,
// which is all that is needed to rebuild the tree. Nothing else is kept,
// since nothing is ever replayed.
//
// The key lives in its slot, so that a lookup touches one place. The
// table is split into segments by the hash's top bits, each growing on
// its own: growing never holds twice the whole table at once, and what
// is held never passes the budget. When the budget is spent, a new
// sub-list takes the slot of a smaller one near its home, since a larger
// sub-list costs more to decide again.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sequence/element_set.h"

namespace kvx {

// A hash of the first W words of a set.
template <std::size_t W>
std::uint64_t HashOf(const ElementSet& s) {
    constexpr std::uint64_t M1 = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t M2 = 0xBF58476D1CE4E5B9ULL;
    std::uint64_t h = (s[0] ^ 0x2545F4914F6CDD1DULL) * M1;
    for (std::size_t w = 1; w < W; ++w) h = (h ^ (h >> 29) ^ s[w]) * (w % 2 == 1 ? M2 : M1);
    h ^= h >> 31;
    h *= M2;
    return h ^ (h >> 32);
}

class QuietMemory {
public:
    struct Answer {
        bool known = false;
        bool success = false;
        std::size_t splitter = 0;  // position; only with success
    };

    // words: of an ElementSet that the keys fill (1 to 4); budget: bytes.
    QuietMemory(std::size_t words, std::size_t budget) : words_(words), budget_(budget) {
        assert(words >= 1 && words <= 4);
    }
    QuietMemory(const QuietMemory&) = delete;
    QuietMemory& operator=(const QuietMemory&) = delete;

    // W must be the words given at construction; key is not empty.
    template <std::size_t W>
    Answer Find(const ElementSet& key, std::uint64_t hash) const {
        assert(W == words_);
        const Segment& g = segments_[hash >> SEGMENT_SHIFT];
        if (g.capacity == 0) return {};
        const std::size_t mask = g.capacity - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t* slot = g.slots.get() + i * (W + 1);
            const std::uint64_t value = slot[W];
            if (value == 0) return {};
            std::uint64_t diff = 0;
            for (std::size_t w = 0; w < W; ++w) diff |= slot[w] ^ key[w];
            if (diff == 0) return Decode(value);
        }
    }

    // Remembers key, which is not present and not empty, with its answer.
    template <std::size_t W>
    void Insert(const ElementSet& key, std::uint64_t hash, bool success, std::size_t splitter) {
        assert(W == words_);
        assert(!Empty<W>(key) && splitter < MAX_SEARCH_ELEMENTS);
        Segment& g = segments_[hash >> SEGMENT_SHIFT];
        if (g.capacity == 0 || (g.used + 1) * 4 > g.capacity * 3) Grow<W>(g);
        if (g.capacity == 0) {
            full_ = true;
            return;
        }
        const std::uint64_t value = Encode(success, splitter, kvx::Count<W>(key));
        const std::size_t mask = g.capacity - 1;
        // Growth failed for want of memory past three quarters: up to seven
        // eighths still fill empty slots, then smaller sub-lists give way.
        const bool room = (g.used + 1) * 8 <= g.capacity * 7;
        std::uint64_t* victim = nullptr;
        std::size_t i = hash & mask;
        for (std::size_t probe = 0;; ++probe, i = (i + 1) & mask) {
            std::uint64_t* slot = g.slots.get() + i * (W + 1);
            if (slot[W] == 0) {
                if (room) {
                    Put<W>(slot, key, value);
                    ++g.used;
                    ++count_;
                    failures_ += success ? 0 : 1;
                    return;
                }
                break;
            }
            if (room) continue;
            if (probe >= EVICTION_WINDOW) break;
            if (victim == nullptr || SizeOf(slot[W]) < SizeOf(victim[W])) victim = slot;
        }
        full_ = true;
        // Overwriting keeps the slot taken, so every other key's probe run
        // stays unbroken; the new key sits within its own run.
        if (victim != nullptr && SizeOf(victim[W]) < SizeOf(value)) {
            failures_ -= Decode(victim[W]).success ? 0 : 1;
            failures_ += success ? 0 : 1;
            Put<W>(victim, key, value);
        }
    }

    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return count_; }
    std::size_t Failures() const { return failures_; }
    // Something was not kept, or pushed out, for want of memory.
    bool Full() const { return full_; }

private:
    static constexpr std::size_t SEGMENTS = 64;
    static constexpr unsigned SEGMENT_SHIFT = 58;  // 64 - log2(SEGMENTS)
    static constexpr std::size_t FIRST_CAPACITY = 16;
    static constexpr std::size_t EVICTION_WINDOW = 8;
    // The value word: taken, success, the member count and the splitter.
    static constexpr std::uint64_t TAKEN = std::uint64_t{1} << 63;
    static constexpr std::uint64_t SUCCESS = std::uint64_t{1} << 62;

    struct Segment {
        std::unique_ptr<std::uint64_t[]> slots;  // capacity slots of W + 1 words
        std::size_t capacity = 0;                // a power of two, or 0
        std::size_t used = 0;
    };

    static std::uint64_t Encode(bool success, std::size_t splitter, int size) {
        return TAKEN | (success ? SUCCESS : 0) | static_cast<std::uint64_t>(size) << 16 |
               static_cast<std::uint64_t>(splitter);
    }
    static Answer Decode(std::uint64_t value) {
        return {true, (value & SUCCESS) != 0, static_cast<std::size_t>(value & 0x1FF)};
    }
    static std::uint64_t SizeOf(std::uint64_t value) { return (value >> 16) & 0x1FF; }
    template <std::size_t W>
    static void Put(std::uint64_t* slot, const ElementSet& key, std::uint64_t value) {
        for (std::size_t w = 0; w < W; ++w) slot[w] = key[w];
        slot[W] = value;
    }

    // Doubles the segment if the budget holds it beside the old one.
    template <std::size_t W>
    void Grow(Segment& g) {
        const std::size_t capacity = g.capacity == 0 ? FIRST_CAPACITY : g.capacity * 2;
        const std::size_t bytes = capacity * (W + 1) * sizeof(std::uint64_t);
        if (bytes_ + bytes > budget_) return;
        auto slots = std::make_unique<std::uint64_t[]>(capacity * (W + 1));
        const std::size_t mask = capacity - 1;
        for (std::size_t k = 0; k < g.capacity; ++k) {
            const std::uint64_t* old = g.slots.get() + k * (W + 1);
            if (old[W] == 0) continue;
            ElementSet key{};
            for (std::size_t w = 0; w < W; ++w) key[w] = old[w];
            std::size_t i = HashOf<W>(key) & mask;
            while (slots[i * (W + 1) + W] != 0) i = (i + 1) & mask;
            Put<W>(slots.get() + i * (W + 1), key, old[W]);
        }
        bytes_ += bytes - g.capacity * (W + 1) * sizeof(std::uint64_t);
        g.slots = std::move(slots);
        g.capacity = capacity;
    }

    // Only the debug checks read it.
    [[maybe_unused]] std::size_t words_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t count_ = 0;
    std::size_t failures_ = 0;
    bool full_ = false;
    std::array<Segment, SEGMENTS> segments_;
};

}  // namespace kvx
