// The search without a trace. Nothing is ever replayed, so of each
// sub-list decided only whether it has a tree and the splitter at its root
// are remembered; sub-lists that provably have no tree may be failed
// without being searched (SearchOptions::pruneUnorderable); and the tree
// is rebuilt at the end from what is remembered.
#pragma once

#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/search_engine.h>
#include <kvx/sequence/internal/sub_list_memory.h>

#include <vector>

namespace kvx {

class UntracedSearch final : public SearchEngine {
public:
    UntracedSearch(const RelationTable& table, std::span<const std::int32_t> list,
                   SearchOptions options);

private:
    struct Outcome {
        bool ok;
        std::size_t splitter;  // position at the root of the tree found, if it has one
    };

    std::optional<SequenceTree> Build(const ElementSet& set) override;
    template <std::size_t W>
    std::optional<SequenceTree> BuildFor(const ElementSet& set);
    // noFreeMembers: set is known to be what WithoutFreeMembers leaves of it.
    template <std::size_t W>
    Outcome Run(const ElementSet& set, bool noFreeMembers = false);
    template <std::size_t W>
    Outcome Search(const ElementSet& set, std::uint64_t hash);
    // True when set provably has no tree (or the search stopped meanwhile).
    template <std::size_t W>
    bool ProvenToFail(const ElementSet& set, bool noFreeMembers);
    // Adds the tree of set, which has one, below parent (-1: as the root)
    // from what is remembered, searching again what is not. False when
    // stopped meanwhile.
    template <std::size_t W>
    bool Rebuild(const ElementSet& set, SequenceTree& tree, std::int32_t parent, bool front);
    template <std::size_t W>
    void Remember(const ElementSet& set, std::uint64_t hash, bool success, std::size_t splitter);

    bool pruning_ = false;
    Crossings crossings_;  // only when pruning
    SubListMemory memory_;
    std::vector<ElementSet> groupScratch_;  // SplitIntoGroups' groups, reused
    // Per crossing pair, the separator SeparatorsOutOfReach reached last:
    // tried first.
    std::vector<std::size_t> reachedSeparator_;
};

}  // namespace kvx
