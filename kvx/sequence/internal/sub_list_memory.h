// What the untraced search remembers of the sub-lists it has decided:
// whether each has a tree and, when it has, the splitter at its root,
// which is all that is needed to rebuild the tree. Nothing else is kept,
// since nothing is ever replayed.
//
// The key lives in its slot, so that a lookup touches one place past the
// directory (small, and mostly in cache). Slots are held in buckets of
// one fixed size, chosen by the hash's top bits: a full bucket splits
// into two by the next bit, so storage grows one bucket at a time, never
// by copying the table, and a freed block is never left behind that
// nothing else fits in. What is held, growth included, never passes the
// budget. When the budget is spent, a new sub-list always gets in, since
// a search meets again mostly what it decided lately: it takes the slot
// of the one among the few at its home that took the least work to
// decide (sub-lists met below it while it was decided), or of the smaller
// where the work is alike, since that is what a forgotten sub-list costs
// to decide again. Looking wider, or turning away a new sub-list worth
// less than what it would push out, keeps old entries that are seldom
// met again and makes a full search repeat far more.
#pragma once

#include <kvx/sequence/element_set.h>
#include <kvx/sequence/internal/element_set_hash.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvx {

class SubListMemory {
public:
    struct Answer {
        bool known = false;
        bool success = false;
        std::size_t splitter = 0;  // position; only with success
        // Only with a failure: the id of its reason (LearnedReasons), or
        // NO_REASON when the sub-list is its own reason.
        std::uint32_t reason = NO_REASON;
    };
    static constexpr std::uint32_t NO_REASON = 0x3FFFFFFFU;

    // words: of an ElementSet that the keys fill (1 to 4); budget: bytes.
    SubListMemory(std::size_t words, std::size_t budget)
        : words_(words),
          budget_(budget),
          bucketBytes_((1 + SLOTS * (words + 1)) * sizeof(std::uint64_t)) {
        assert(words >= 1 && words <= 4);
    }
    SubListMemory(const SubListMemory&) = delete;
    SubListMemory& operator=(const SubListMemory&) = delete;

    // W must be the words given at construction; key is not empty.
    template <std::size_t W>
    Answer Find(const ElementSet& key, std::uint64_t hash) const {
        assert(W == words_);
        if (directory_.empty()) return {};
        const std::uint64_t* bucket = directory_[DirectoryIndex(hash)];
        for (std::size_t i = hash & SLOT_MASK;; i = (i + 1) & SLOT_MASK) {
            const std::uint64_t* slot = Slot<W>(bucket, i);
            const std::uint64_t value = slot[W];
            if (value == 0) return {};
            std::uint64_t diff = 0;
            for (std::size_t w = 0; w < W; ++w) diff |= slot[w] ^ key[w];
            if (diff == 0) return Decode(value);
        }
    }

    // Remembers key, which is not present and not empty, with its answer;
    // work: what deciding it took (sub-lists met), which decides what gives
    // way when the budget is spent.
    template <std::size_t W>
    void Insert(const ElementSet& key, std::uint64_t hash, bool success, std::size_t splitter,
                std::uint64_t work = 0, std::uint32_t reason = NO_REASON) {
        assert(W == words_);
        assert(!Empty<W>(key) && splitter < MAX_SEARCH_ELEMENTS);
        if (directory_.empty() && !Start()) {
            full_ = true;
            return;
        }
        const std::uint64_t value =
            Encode(success, splitter, kvx::Count<W>(key), WorkClass(work), reason);
        std::uint64_t* bucket = directory_[DirectoryIndex(hash)];
        // Split past 13/16 full, so that the two halves are about 13/32
        // full: at most 40 bytes a slot make under 100 a sub-list.
        while ((Used(bucket) + 1) * 16 > SLOTS * 13 && Split<W>(bucket, hash)) {
            bucket = directory_[DirectoryIndex(hash)];
        }
        // A bucket that cannot split for want of memory takes new keys up
        // to seven eighths full, then new keys take the slots of others.
        const bool room = (Used(bucket) + 1) * 8 <= SLOTS * 7;
        std::uint64_t* victim = nullptr;
        std::size_t i = hash & SLOT_MASK;
        for (std::size_t probe = 0;; ++probe, i = (i + 1) & SLOT_MASK) {
            std::uint64_t* slot = Slot<W>(bucket, i);
            if (slot[W] == 0) {
                if (room) {
                    Put<W>(slot, key, value);
                    bucket[0] += 1;
                    ++count_;
                    failures_ += success ? 0 : 1;
                    return;
                }
                break;
            }
            if (room) continue;
            if (probe >= EVICTION_WINDOW) break;
            if (victim == nullptr || WorthOf(slot[W]) < WorthOf(victim[W])) victim = slot;
        }
        full_ = true;
        // Overwriting keeps the slot taken, so every other key's probe run
        // stays unbroken; the new key sits within its own run. Only a home
        // that starts with a free slot in a bucket at its fill limit turns
        // the new key away.
        if (victim != nullptr) {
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
    // A bucket is one block: a header word (the keys held, and below how
    // many of the hash's top bits they share, times 2^32), then its slots
    // of W + 1 words, the key and the value word.
    static constexpr std::size_t SLOTS = 128;
    static constexpr std::size_t SLOT_MASK = SLOTS - 1;
    static constexpr std::size_t EVICTION_WINDOW = 4;
    // Beyond this many shared bits the hashes are the same: no split helps.
    static constexpr unsigned DEEPEST = 48;
    // The value word: taken, success, the reason (bits 32 to 61), the class
    // of work (bits 25 to 30), the member count (16 to 24) and the splitter.
    static constexpr std::uint64_t TAKEN = std::uint64_t{1} << 63;
    static constexpr std::uint64_t SUCCESS = std::uint64_t{1} << 62;

    // Work by its order of magnitude: the bits it takes.
    static unsigned WorkClass(std::uint64_t work) {
        unsigned bits = 0;
        for (; work != 0; work >>= 1) ++bits;
        return bits;
    }
    static std::uint64_t Encode(bool success, std::size_t splitter, int size, unsigned work,
                                std::uint32_t reason) {
        return TAKEN | (success ? SUCCESS : 0) |
               static_cast<std::uint64_t>(reason & NO_REASON) << 32 |
               static_cast<std::uint64_t>(work) << 25 | static_cast<std::uint64_t>(size) << 16 |
               static_cast<std::uint64_t>(splitter);
    }
    static Answer Decode(std::uint64_t value) {
        return {true, (value & SUCCESS) != 0, static_cast<std::size_t>(value & 0x1FF),
                static_cast<std::uint32_t>(value >> 32) & NO_REASON};
    }
    // What keeping an entry is worth: its work, then its size.
    static std::uint64_t WorthOf(std::uint64_t value) { return (value >> 16) & 0x7FFF; }
    template <std::size_t W>
    static void Put(std::uint64_t* slot, const ElementSet& key, std::uint64_t value) {
        for (std::size_t w = 0; w < W; ++w) slot[w] = key[w];
        slot[W] = value;
    }
    template <std::size_t W>
    static std::uint64_t* Slot(std::uint64_t* bucket, std::size_t i) {
        return bucket + 1 + i * (W + 1);
    }
    template <std::size_t W>
    static const std::uint64_t* Slot(const std::uint64_t* bucket, std::size_t i) {
        return bucket + 1 + i * (W + 1);
    }
    static std::size_t Used(const std::uint64_t* bucket) { return bucket[0] & 0xFFFFFFFFU; }
    static unsigned DepthOf(const std::uint64_t* bucket) {
        return static_cast<unsigned>(bucket[0] >> 32);
    }
    std::size_t DirectoryIndex(std::uint64_t hash) const {
        return depth_ == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - depth_));
    }

    // What a new bucket costs, with the list of blocks if it must grow
    // (copied beside its old storage).
    std::size_t BucketCost() const {
        const std::size_t listGrowth =
            blocks_.size() == blocks_.capacity()
                ? (blocks_.capacity() == 0 ? 16 : 2 * blocks_.capacity()) * sizeof(blocks_[0])
                : 0;
        return bucketBytes_ + listGrowth;
    }
    std::uint64_t* NewBucket(unsigned depth) {
        if (blocks_.size() == blocks_.capacity()) {
            const std::size_t before = blocks_.capacity();
            blocks_.reserve(before == 0 ? 16 : 2 * before);
            bytes_ += (blocks_.capacity() - before) * sizeof(blocks_[0]);
        }
        blocks_.push_back(std::make_unique<std::uint64_t[]>(bucketBytes_ / sizeof(std::uint64_t)));
        bytes_ += bucketBytes_;
        std::uint64_t* bucket = blocks_.back().get();
        bucket[0] = static_cast<std::uint64_t>(depth) << 32;
        return bucket;
    }
    bool Start() {
        if (bytes_ + BucketCost() + sizeof(std::uint64_t*) > budget_) return false;
        directory_.reserve(1);
        bytes_ += directory_.capacity() * sizeof(std::uint64_t*);
        directory_.push_back(NewBucket(0));
        return true;
    }

    // Splits bucket, where hash leads, by the next bit of its keys'
    // hashes, doubling the directory first if the bucket uses all its
    // bits. False when that does not fit the budget, or the keys share too
    // many bits.
    template <std::size_t W>
    bool Split(std::uint64_t* bucket, std::uint64_t hash) {
        const unsigned depth = DepthOf(bucket);
        if (depth >= DEEPEST) return false;
        const bool doubles = depth == depth_;
        const std::size_t directoryGrowth =
            doubles ? 2 * directory_.size() * sizeof(std::uint64_t*) : 0;
        if (bytes_ + BucketCost() + directoryGrowth > budget_) return false;
        if (doubles) {
            std::vector<std::uint64_t*> grown(2 * directory_.size());
            for (std::size_t i = 0; i < grown.size(); ++i) grown[i] = directory_[i / 2];
            bytes_ += (grown.capacity() - directory_.capacity()) * sizeof(std::uint64_t*);
            directory_.swap(grown);
            ++depth_;
        }
        std::uint64_t* upper = NewBucket(depth + 1);
        // The keys held, taken out and put back by their next bit.
        std::uint64_t held[SLOTS * (W + 1)];
        std::size_t heldCount = 0;
        for (std::size_t i = 0; i < SLOTS; ++i) {
            std::uint64_t* slot = Slot<W>(bucket, i);
            if (slot[W] == 0) continue;
            for (std::size_t w = 0; w <= W; ++w) held[heldCount * (W + 1) + w] = slot[w];
            slot[W] = 0;
            ++heldCount;
        }
        bucket[0] = static_cast<std::uint64_t>(depth + 1) << 32;
        const unsigned bit = 63 - depth;
        for (std::size_t k = 0; k < heldCount; ++k) {
            const std::uint64_t* old = held + k * (W + 1);
            ElementSet key{};
            for (std::size_t w = 0; w < W; ++w) key[w] = old[w];
            const std::uint64_t hash = HashOf<W>(key);
            std::uint64_t* to = ((hash >> bit) & 1U) != 0 ? upper : bucket;
            std::size_t i = hash & SLOT_MASK;
            while (Slot<W>(to, i)[W] != 0) i = (i + 1) & SLOT_MASK;
            Put<W>(Slot<W>(to, i), key, old[W]);
            to[0] += 1;
        }
        // The bucket's directory entries are a run of 2^(depth_ - depth)
        // that agree on the top depth bits; the upper half now goes to upper.
        const std::size_t run = std::size_t{1} << (depth_ - depth);
        const std::size_t first = DirectoryIndex(hash) & ~(run - 1);
        for (std::size_t i = first + run / 2; i < first + run; ++i) directory_[i] = upper;
        return true;
    }

    // Only the debug checks read it.
    [[maybe_unused]] std::size_t words_;
    std::size_t budget_;
    std::size_t bucketBytes_;
    std::size_t bytes_ = 0;
    std::size_t count_ = 0;
    std::size_t failures_ = 0;
    bool full_ = false;
    unsigned depth_ = 0;                     // of the directory: it has 2^depth_ entries
    std::vector<std::uint64_t*> directory_;  // by the hash's top depth_ bits
    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;  // every bucket, to own them
};

}  // namespace kvx
