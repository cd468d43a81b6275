// The backtracking search for a partition tree of the elements in which
// every node's plane splits the elements below it and cuts none of them.
//
// The search tries splitters in the order of the splitter choice and
// prints the same trace as a plain depth-first search would. It may do far
// less work: every sub-list it meets keeps the order of the top-level list,
// so the set of its members identifies it, and a sub-list searched once is
// answered again from memory (its trace replayed at the new depth). A
// short trace is kept as the text written, so that replaying it is a copy.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "geometry/relation_table.h"
#include "sequence/trace_writer.h"

namespace kvx {

struct SequenceTreeNode {
    std::int32_t element = -1;
    SequenceTreeNode* frontChild = nullptr;
    SequenceTreeNode* backChild = nullptr;
};

// The search's nesting level: 1 inside the top-level call, 0 outside it.
using TraceDepth = std::int32_t;

// Positions in the top-level list, one bit each.
using ElementSet = std::array<std::uint64_t, 4>;
inline constexpr std::size_t MAX_SEARCH_ELEMENTS = 256;

struct SearchStats {
    std::uint64_t attempts = 0;  // attempts really made (splitter choices, final ones included)
    std::uint64_t replayedAttempts = 0;  // attempts answered from memory while tracing
    std::uint64_t calls = 0;             // sub-lists met, remembered ones included
    std::uint64_t remembered = 0;        // sub-lists held in memory
    std::uint64_t rememberedFailures = 0;
    std::uint64_t prunedSubLists = 0;  // failed at once: holds a pair that no member separates
    std::size_t memoryBytes = 0;       // capacity held for remembering, kept traces included
    std::size_t flatTraceBytes = 0;    // of that, kept traces
    std::uint64_t flatReplays = 0;     // remembered sub-lists replayed from their kept trace
    std::uint64_t shiftedReplays = 0;  // of those, at another depth than the one kept
    bool memoryFull = false;
    bool stopped = false;  // the search was stopped before it could decide
};

struct SearchOptions {
    bool remember = true;
    // Fail at once every sub-list that holds two members that cut each
    // other's planes with no member separating them (or a member that cuts
    // its own plane). Sound, but it changes the trace: only without one.
    bool pruneUnorderable = false;
    std::size_t memoryBudget = std::size_t{256} << 20;
    std::uint64_t maxSteps = 0;  // attempts plus replayed attempts; 0 for no bound
    // Longest trace, in bytes, kept as text for a remembered sub-list so
    // that replaying it is a copy; longer ones are replayed attempt by
    // attempt from their parts. 0 keeps none. Kept traces take at most a
    // quarter of memoryBudget.
    std::size_t flatTraceLimit = std::size_t{4} << 10;
    // Asked about every 4096 steps; true stops the search.
    std::function<bool(const SearchStats&)> shouldStop;
};

class SequenceSearch {
public:
    // list: the top-level element list, at most MAX_SEARCH_ELEMENTS members,
    // each once. trace may be null.
    SequenceSearch(const RelationTable& table, std::span<const std::int32_t> list,
                   TraceWriter* trace, SearchOptions options = {});
    SequenceSearch(const SequenceSearch&) = delete;
    SequenceSearch& operator=(const SequenceSearch&) = delete;

    // Searches the whole list. True: slot holds a complete tree (none for
    // an empty list). False: no tree, or stopped (see stats()).
    bool Build(SequenceTreeNode*& slot);
    // Searches the sub-list of the given positions, as a top-level call on
    // it would; what is remembered carries over between calls.
    bool BuildSubset(const ElementSet& positions, SequenceTreeNode*& slot);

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
    struct Entry {
        ElementSet key;
        std::uint64_t hash;  // of key, kept for growing the index
        std::uint32_t attemptsBegin;
        std::uint32_t attemptsCount;
        bool success;
        SequenceTreeNode* tree;
        // The whole trace of the sub-list, when it is short enough, as
        // written at the depth flatBase; null if not kept.
        const char* flat;
        std::uint32_t flatSize;
        std::uint32_t flatSteps;  // attempts that the kept trace stands for
        std::uint32_t flatCalls;  // and sub-lists met below this one
        TraceDepth flatBase;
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
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t blockSize_ = 0;
        std::size_t used_ = 0;  // of the last block
        std::size_t bytes_ = 0;
    };
    struct Outcome {
        bool ok;
        std::uint32_t id;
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
    Outcome Run(const ElementSet& set, SequenceTreeNode*& slot);
    template <std::size_t W>
    Outcome Search(const ElementSet& set, std::uint64_t hash, SequenceTreeNode*& slot);
    // Pushes the admissible members of set on rankStack_.
    template <std::size_t W>
    void Rank(const ElementSet& set);
    template <std::size_t W>
    void Replay(std::uint32_t id);
    // Replays one side of an attempt on key at position p; side is its mask.
    template <std::size_t W>
    void ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                     const ElementSet& side);
    bool Unorderable(const ElementSet& set) const;
    std::uint32_t Remember(const ElementSet& set, std::uint64_t hash, std::size_t attemptsFrom,
                           bool success, SequenceTreeNode* tree, const TraceMark& mark);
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
    std::size_t words_ = 1;              // of an ElementSet that the list fills
    std::vector<ElementSet> frontMask_;  // members on the front side of each position's plane
    std::vector<ElementSet> backMask_;
    std::vector<ElementSet> spanMask_;
    struct Pair {
        std::int32_t a, b;
        ElementSet separators;
    };
    std::vector<Pair> unorderablePairs_;
    ElementSet selfSpanning_{};
    EntryIndex index_;
    std::vector<Entry> entries_;
    std::vector<Attempt> attempts_;
    FlatTraces flat_;
    std::size_t flatBudget_ = 0;
    // Stacks shared by the nested calls, so that a call allocates nothing.
    std::vector<std::uint32_t> rankStack_;  // score << 9 | position
    std::vector<Attempt> attemptStack_;
    std::deque<SequenceTreeNode> nodes_;
};

// A plain depth-first build of the whole list, remembering sub-lists; the
// tree lives in search. True when a complete tree was built.
bool BuildSequenceTree(SequenceSearch& search, SequenceTreeNode*& root);

// Height of a tree in nodes (0 for none).
int TreeDepth(const SequenceTreeNode* node);

}  // namespace kvx
