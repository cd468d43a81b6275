// The backtracking search for a partition tree of the elements in which
// every node's plane splits the elements below it and cuts none of them.
//
// The search tries splitters in the order of the splitter choice and
// prints the same trace as a plain depth-first search would. It may do far
// less work: every sub-list it meets keeps the order of the top-level list,
// so the set of its members identifies it, and a sub-list searched once is
// answered again from memory (its trace replayed at the new depth).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <unordered_map>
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
    std::size_t memoryBytes = 0;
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
        std::uint32_t attemptsBegin;
        std::uint32_t attemptsCount;
        bool success;
        SequenceTreeNode* tree;
    };
    struct SetHash {
        std::size_t operator()(const ElementSet& s) const;
    };
    struct Outcome {
        bool ok;
        std::uint32_t id;
    };

    Outcome Run(const ElementSet& set, SequenceTreeNode*& slot);
    Outcome Search(const ElementSet& set, SequenceTreeNode*& slot);
    void Replay(std::uint32_t id);
    void ReplayChild(std::uint32_t id, const ElementSet& set);
    bool Unorderable(const ElementSet& set) const;
    std::uint32_t Remember(const ElementSet& set, const std::vector<Attempt>& attempts,
                           bool success, SequenceTreeNode* tree);
    bool Step();

    const RelationTable& table_;
    std::vector<std::int32_t> list_;
    TraceWriter* trace_;
    SearchOptions options_;
    TraceDepth depth_ = 0;
    SearchStats stats_;
    std::size_t n_ = 0;
    std::vector<ElementSet> frontMask_;  // members on the front side of each position's plane
    std::vector<ElementSet> backMask_;
    std::vector<ElementSet> spanMask_;
    struct Pair {
        std::int32_t a, b;
        ElementSet separators;
    };
    std::vector<Pair> unorderablePairs_;
    ElementSet selfSpanning_{};
    std::unordered_map<ElementSet, std::uint32_t, SetHash> index_;
    std::vector<Entry> entries_;
    std::vector<Attempt> attempts_;
    std::deque<SequenceTreeNode> nodes_;
};

// A plain depth-first build of the whole list, remembering sub-lists; the
// tree lives in search. True when a complete tree was built.
bool BuildSequenceTree(SequenceSearch& search, SequenceTreeNode*& root);

// Height of a tree in nodes (0 for none).
int TreeDepth(const SequenceTreeNode* node);

}  // namespace kvx
