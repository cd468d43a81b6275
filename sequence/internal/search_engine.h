// The search behind SequenceSearch: private to the library.
//
// Every sub-list the search meets keeps the order of the top-level list,
// so the set of its members identifies it, and a sub-list searched once is
// answered again from memory (its trace replayed at the new depth). A
// short trace is kept as the text written, so that replaying it is a copy.
#pragma once

#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/element_set.h>
#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/plane_masks.h>
#include <kvx/sequence/internal/quiet_memory.h>
#include <kvx/sequence/sequence_tree.h>
#include <kvx/sequence/trace_writer.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace kvx {

class SearchEngine {
public:
    // list: the top-level element list, at most MAX_SEARCH_ELEMENTS members,
    // each once. trace may be null.
    SearchEngine(const RelationTable& table, std::span<const std::int32_t> list, TraceWriter* trace,
                 SearchOptions options);
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;
    // The writer may still hold kept traces lent to it, which go with the engine.
    ~SearchEngine();

    // As SequenceSearch::BuildSubset; the list is at most MAX_SEARCH_ELEMENTS long.
    std::optional<SequenceTree> BuildSubset(const ElementSet& positions);

    const SearchStats& stats() const { return stats_; }
    const std::vector<std::int32_t>& list() const { return list_; }
    ElementSet FullSet() const;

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
    struct Entry {
        ElementSet key;
        std::uint64_t hash;  // of key, kept for growing the index
        std::uint32_t attemptsBegin;
        std::uint32_t attemptsCount;
        bool success;
        std::uint32_t tree;  // node id, NONE for a failure
        // The whole trace of the sub-list, when it is short enough, as
        // written at the depth flatBase; null if not kept.
        const char* flat;
        std::uint32_t flatSize;
        std::uint32_t flatSteps;  // attempts that the kept trace stands for
        std::uint32_t flatCalls;  // and sub-lists met below this one
        TraceDepth flatBase;
        std::uint32_t renderings;  // first of the kept trace's shifted renderings, or NONE
    };
    // A kept trace as written at another depth, made once when first
    // needed: replaying it is then a copy too.
    struct Rendering {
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
    // Kept traces, in blocks that never move.
    class FlatTraces {
    public:
        // Room for size bytes within bytesLeft more, or null.
        char* Allocate(std::size_t size, std::size_t bytesLeft);
        std::size_t Bytes() const { return bytes_; }

    private:
        // Makes the last block ready for writing up to its byte end, a
        // stretch at a time ahead of use.
        void Prefault(std::size_t end);

        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t blockSize_ = 0;
        std::size_t used_ = 0;   // of the last block
        std::size_t ready_ = 0;  // of the last block, made ready for writing
        std::size_t bytes_ = 0;
    };
    struct Outcome {
        bool ok;
        std::uint32_t id;
        std::uint32_t tree;    // node id of the tree found, NONE for none (an empty sub-list)
        std::size_t splitter;  // position at the root of the tree found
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

    // The search proper, for lists that fill W words of an ElementSet: the
    // rest of every set is zero and never looked at.
    template <std::size_t W>
    Outcome Run(const ElementSet& set);
    template <std::size_t W>
    Outcome Search(const ElementSet& set, std::uint64_t hash);
    // Pushes the admissible members of set on rankStack_.
    template <std::size_t W>
    void Rank(const ElementSet& set);
    template <std::size_t W>
    void Replay(std::uint32_t id);
    // The kept trace of entry id as written at the current depth, made now
    // if it was not; empty when there is no memory for it.
    std::string_view RenderingHere(std::uint32_t id, std::int32_t deepest);
    // Replays one side of an attempt on key at position p; side is its mask.
    template <std::size_t W>
    void ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                     const ElementSet& side);
    // True when set provably has no tree (or the search stopped meanwhile).
    template <std::size_t W>
    bool ProvenToFail(const ElementSet& set);
    // The tree of node id as a value.
    SequenceTree TreeOf(std::uint32_t node) const;
    // Without a trace: adds the tree of set, which has one, below parent
    // (-1: as the root) from what is remembered, searching again what is
    // not. False when stopped meanwhile.
    template <std::size_t W>
    bool Rebuild(const ElementSet& set, SequenceTree& tree, std::int32_t parent, bool front);
    template <std::size_t W>
    void RememberQuietly(const ElementSet& set, std::uint64_t hash, bool success,
                         std::size_t splitter);
    std::uint32_t Remember(const ElementSet& set, std::uint64_t hash, std::size_t attemptsFrom,
                           bool success, std::uint32_t tree, const TraceMark& mark);
    TraceMark Mark() const;
    // Keeps the trace written since mark for the entry, if it is short and
    // still in the writer's buffer.
    void KeepTrace(Entry& entry, const TraceMark& mark);
    // Heap bytes held for what is remembered, recounted after it grows.
    void CountMemory();
    bool Step();
    // Counts steps replayed in one go; false when they must be replayed
    // one by one, because a bound would fall inside them.
    bool BulkSteps(std::uint64_t steps);

    const RelationTable& table_;
    std::vector<std::int32_t> list_;
    TraceWriter* trace_;
    SearchOptions options_;
    TraceDepth depth_ = 0;
    SearchStats stats_;
    std::size_t n_ = 0;
    std::size_t words_ = 1;  // of an ElementSet that the list fills
    PlaneMasks masks_;
    bool pruning_ = false;
    Crossings crossings_;
    QuietMemory quiet_;  // without a trace
    // With a trace:
    EntryIndex index_;
    std::vector<Entry> entries_;
    std::vector<Attempt> attempts_;
    FlatTraces flat_;
    std::vector<Rendering> renderings_;
    std::vector<char> shiftScratch_;
    std::size_t flatBudget_ = 0;
    // Stacks shared by the nested calls, so that a call allocates nothing.
    std::vector<std::uint32_t> rankStack_;  // score << 9 | position
    std::vector<Attempt> attemptStack_;
    std::deque<Node> nodes_;
};

}  // namespace kvx
