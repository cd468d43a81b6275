// The search with a trace. The trace must be the plain search's, so every
// sub-list met is written out in full, even when it was searched before:
// what is remembered of a sub-list is enough to write its trace again (the
// attempts made on it, and the entries of the sub-lists they met), and a
// short trace is kept as the text written, so that writing it again is a
// copy. Nothing is failed early, since that would change the trace.
#pragma once

#include <kvx/sequence/internal/block_pool.h>
#include <kvx/sequence/internal/search_engine.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace kvx {

class TracedSearch final : public SearchEngine {
public:
    TracedSearch(const RelationTable& table, std::span<const std::int32_t> list, TraceWriter& trace,
                 SearchOptions options);
    // The writer may still hold kept traces lent to it, which go with the search.
    ~TracedSearch() override;

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFU;
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFEU;
    struct Attempt {
        std::int32_t splitter;  // position, or -1 for the final attempt that found none
        bool frontOk;
        bool backOk;
        std::uint32_t front;  // entry of the front sub-list, EMPTY, or NONE if not remembered
        std::uint32_t back;
    };
    // A node of a tree found, linked to others by id, shared by every
    // remembered sub-list whose tree holds it.
    struct Node {
        std::int32_t element;
        std::uint32_t front;  // NONE for none
        std::uint32_t back;
    };
    // The whole trace of a sub-list as written at one depth.
    struct KeptTrace {
        const char* text;  // null if not kept
        std::uint32_t size;
        std::uint32_t steps;  // attempts that it stands for
        std::uint32_t calls;  // and sub-lists met below the one it is of
        TraceDepth depth;
        std::uint32_t shifted;  // first of its copies at other depths, or NONE
    };
    struct Entry {
        ElementSet key;
        std::uint64_t hash;  // of key, kept for growing the index
        std::uint32_t attemptsBegin;
        std::uint32_t attemptsCount;
        bool success;
        std::uint32_t tree;  // node id, NONE for a failure
        KeptTrace kept;
    };
    // A kept trace as written at another depth, made once when first
    // needed: writing it there again is then a copy too.
    struct ShiftedTrace {
        const char* text;
        std::uint32_t size;
        TraceDepth depth;
        std::uint32_t next;  // of the same entry, or NONE
    };
    // Where a call's trace began, to keep it once the call is done.
    struct TraceMark {
        std::uint64_t bytes;
        std::uint64_t steps;
        std::uint64_t calls;
    };
    // The text of kept traces, in blocks that never move, taken from the
    // thread's pool and given back to it.
    class KeptTraceBlocks {
    public:
        explicit KeptTraceBlocks(PrefaultHint prefault) : prefault_(prefault) {}
        KeptTraceBlocks(const KeptTraceBlocks&) = delete;
        KeptTraceBlocks& operator=(const KeptTraceBlocks&) = delete;
        ~KeptTraceBlocks();
        // Room for size bytes within bytesLeft more, or null.
        char* Allocate(std::size_t size, std::size_t bytesLeft);
        std::size_t Bytes() const { return bytes_; }

    private:
        // Makes the last block ready for writing up to its byte end, a
        // stretch at a time ahead of use.
        void Prefault(std::size_t end);

        PrefaultHint prefault_;  // null for none
        std::vector<BlockPool::Block> blocks_;
        std::size_t used_ = 0;  // of the last block
        std::size_t bytes_ = 0;
    };
    struct Outcome {
        bool ok;
        std::uint32_t id;    // entry of the sub-list, EMPTY, or NONE if not remembered
        std::uint32_t tree;  // node id of the tree found, NONE for none (an empty sub-list)
    };
    // Open addressing over entry ids; the keys live in the entries.
    class EntryIndex {
    public:
        // W: the words of a key that can hold members.
        template <std::size_t W>
        std::uint32_t Find(const std::vector<Entry>& entries, const ElementSet& key,
                           std::uint64_t hash) const;
        // Adds the last entry, which must not be present; grows as needed.
        void Insert(const std::vector<Entry>& entries);
        std::size_t Bytes() const { return slots_.size() * sizeof(Slot); }
        // Sizes an empty table for at least slots slots.
        void Reserve(std::size_t slots);
        // Bytes the table will hold after one more insertion.
        std::size_t BytesAfterInsert() const;

    private:
        struct Slot {
            std::uint32_t id;
            std::uint32_t tag;  // the hash's high half, to skip most key compares
        };
        void Place(std::uint32_t id, std::uint64_t hash);
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    std::optional<SequenceTree> Build(const ElementSet& set) override;
    template <std::size_t W>
    Outcome Run(const ElementSet& set);
    template <std::size_t W>
    Outcome Search(const ElementSet& set, std::uint64_t hash);
    // Writes the trace of entry id again, at the current depth.
    template <std::size_t W>
    void Replay(std::uint32_t id);
    // Replays one side of an attempt on key at position p; side is its mask.
    template <std::size_t W>
    void ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                     const ElementSet& side);
    // The kept trace of entry id as written at the current depth, made now
    // if it was not; empty when there is no memory for it.
    std::string_view ShiftedTraceHere(std::uint32_t id, std::int32_t deepest);
    // The tree of node id as a value.
    SequenceTree TreeOf(std::uint32_t node) const;
    std::uint32_t Remember(const ElementSet& set, std::uint64_t hash, std::size_t attemptsFrom,
                           bool success, std::uint32_t tree, const TraceMark& mark);
    TraceMark Mark() const;
    // Keeps the trace written since mark for the entry, if it is short and
    // still in the writer's buffer.
    void KeepTrace(Entry& entry, const TraceMark& mark);
    // Heap bytes held for what is remembered, recounted after it grows.
    void CountMemory();

    TraceWriter& trace_;
    TraceDepth depth_ = 0;
    EntryIndex index_;
    std::vector<Entry> entries_;
    std::vector<Attempt> attempts_;
    KeptTraceBlocks keptText_;
    std::vector<ShiftedTrace> shifted_;
    std::vector<char> shiftScratch_;
    std::size_t keptBudget_ = 0;  // of memoryBudget, for kept traces
    // Shared by the nested calls, so that a call allocates nothing.
    std::vector<Attempt> attemptStack_;
    std::deque<Node> nodes_;
};

}  // namespace kvx
