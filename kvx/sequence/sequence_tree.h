// The partition tree of a list of elements in which every node's plane
// splits the elements below it and cuts none of them, and the
// backtracking search that finds it.
//
// The search tries splitters in the order of the splitter choice and
// prints the same trace as a plain depth-first search would, and finds the
// same tree. It may do far less work: a sub-list searched once is answered
// again from memory, and without a trace sub-lists that provably have no
// tree are failed without being searched.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/element_set.h>
#include <kvx/sequence/trace_writer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kvx {

// One node of a tree: an element, and the nodes of the sub-trees on the
// front and back sides of its plane, as indices into SequenceTree::nodes
// (-1 for none).
struct SequenceTreeNode {
    std::int32_t element = -1;
    std::int32_t front = -1;
    std::int32_t back = -1;
};

// A tree owned by its holder: nodes linked by index, one per element of
// the list it orders, so at most MAX_SEARCH_ELEMENTS of them.
struct SequenceTree {
    std::vector<SequenceTreeNode> nodes;
    std::int32_t root = -1;  // index into nodes; -1 for the tree of an empty list

    bool empty() const { return root < 0; }
    // The node at index i, which must be in range.
    const SequenceTreeNode& at(std::int32_t i) const {
        return nodes.at(static_cast<std::size_t>(i));
    }
};

// Height of a tree in nodes (0 for an empty one).
int TreeDepth(const SequenceTree& tree);

// The search's nesting level: 1 inside the top-level call, 0 outside it.
using TraceDepth = std::int32_t;

struct SearchStats {
    std::uint64_t attempts = 0;  // attempts really made (splitter choices, final ones included)
    std::uint64_t replayedAttempts = 0;  // attempts answered from memory while tracing
    std::uint64_t calls = 0;             // sub-lists met, remembered ones included
    std::uint64_t remembered = 0;        // sub-lists held in memory
    std::uint64_t rememberedFailures = 0;
    std::uint64_t prunedSubLists = 0;  // failed at once, proven to have no tree
    // Of those, the ones closed by the reason another failure was learned
    // from, before any rule was asked.
    std::uint64_t closedByReasons = 0;
    std::size_t memoryBytes = 0;  // capacity held for remembering, kept traces included
    bool memoryFull = false;      // something was not remembered for want of memory
    bool stopped = false;         // the search was stopped before it could decide
};

// Asks the system to back the whole pages in [begin, begin + size) with
// memory now, ahead of writing them: only a hint, which changes no byte.
using PrefaultHint = void (*)(char* begin, std::size_t size) noexcept;

struct SearchOptions {
    bool remember = true;
    // Fail at once every sub-list that provably has no tree. The result
    // and the tree stay those of the plain search, but the trace would not:
    // used only without one.
    bool pruneUnorderable = false;
    std::size_t memoryBudget = std::size_t{256} << 20;
    std::uint64_t maxSteps = 0;  // attempts plus replayed attempts; 0 for no bound
    // Longest trace, in bytes, kept as text for a remembered sub-list so
    // that replaying it is a copy; longer ones are replayed attempt by
    // attempt from their parts. 0 keeps none. Kept traces take at most a
    // quarter of memoryBudget.
    std::size_t flatTraceLimit = std::size_t{64} << 10;
    // Asked about every 4096 steps; true stops the search.
    std::function<bool(const SearchStats&)> shouldStop;
    // Makes the memory of kept traces ready a stretch at a time: they are
    // written once, front to back, and a page fault each can cost more than
    // the writing. Null: pages fault as they are first written. A program
    // passes its system's; the library makes no system call of its own.
    PrefaultHint prefault = nullptr;
};

class SearchEngine;
struct ReplayStats;

class SequenceSearch {
public:
    // list: the top-level element list, each an element of table once; a
    // list of more than MAX_SEARCH_ELEMENTS is refused by Build (stopped).
    // table, and trace unless it is null, must outlive the search.
    SequenceSearch(const RelationTable& table, std::span<const std::int32_t> list,
                   TraceWriter* trace, SearchOptions options = {});
    SequenceSearch(const SequenceSearch&) = delete;
    SequenceSearch& operator=(const SequenceSearch&) = delete;
    ~SequenceSearch();

    // Searches the whole list, writing the trace if there is a writer (and
    // draining it). The tree when there is one (an empty tree for an empty
    // list); nothing when there is none or the search stopped (see stats()).
    std::optional<SequenceTree> Build();
    // Searches the sub-list of the given positions (positions past the list
    // are ignored), as a top-level call on it would; what is remembered
    // carries over between calls.
    std::optional<SequenceTree> BuildSubset(const ElementSet& positions);

    const SearchStats& stats() const;
    // How the kept traces were replayed: the search's own machinery, for
    // its tests and benchmarks (kvx/sequence/internal/search_engine.h).
    const ReplayStats& replayStats() const;
    const std::vector<std::int32_t>& list() const;
    // The positions of the whole list.
    ElementSet FullSet() const;

private:
    std::unique_ptr<SearchEngine> engine_;
};

// Searches keep the blocks of their kept traces for later searches on the
// same thread (a few megabytes at most), so that a process sequencing many
// models does not take fresh memory for each; this frees what the calling
// thread keeps. A thread's blocks also go when it ends.
void ReleaseSearchMemory();

}  // namespace kvx
