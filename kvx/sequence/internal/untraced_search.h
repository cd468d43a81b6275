// The search without a trace. Nothing is ever replayed, so of each
// sub-list decided only whether it has a tree and the splitter at its root
// are remembered; sub-lists that provably have no tree may be failed
// without being searched (SearchOptions::pruneUnorderable), and then each
// failure also yields its reason, which fails other sub-lists at once
// (learned_reasons.h); and the tree is rebuilt at the end from what is
// remembered.
#pragma once

#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/learned_reasons.h>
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
        // Without one, when pruning: a reason of the sub-list.
        Reason reason;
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
    // reason: set to a reason of set when it fails.
    template <std::size_t W>
    bool ProvenToFail(const ElementSet& set, bool noFreeMembers, Reason& reason);
    // A reason of set, which has no tree, from the attempts of its search:
    // rankStack_[from, to) the splitters tried, reasonStack_ from
    // reasonsFrom on the reason of the side each failed on.
    template <std::size_t W>
    Reason ReasonOfSearch(const ElementSet& set, std::size_t from, std::size_t to,
                          std::size_t reasonsFrom);
    // Grows a reason of set from seed into reason: members of tried are
    // justified by triedReason(member), the reason of the side they failed
    // on, the others by a member cutting their planes. False when a member
    // that must join has neither.
    template <std::size_t W, typename TriedReason>
    bool GrowReason(const ElementSet& set, const ElementSet& seed, const ElementSet& tried,
                    TriedReason&& triedReason, Reason& reason);
    // Adds the tree of set, which has one, below parent (-1: as the root)
    // from what is remembered, searching again what is not. False when
    // stopped meanwhile.
    template <std::size_t W>
    bool Rebuild(const ElementSet& set, SequenceTree& tree, std::int32_t parent, bool front);
    // callsBefore: stats_.calls when set was met, for the work it took;
    // reason: of a failure.
    template <std::size_t W>
    void Remember(const ElementSet& set, std::uint64_t hash, bool success, std::size_t splitter,
                  std::uint64_t callsBefore, const Reason& reason = Reason{});

    bool pruning_ = false;
    Crossings crossings_;  // only when pruning
    SubListMemory memory_;
    LearnedReasons reasons_;                // only when pruning
    std::vector<Reason> reasonStack_;       // of the attempts of the nested calls
    std::vector<ElementSet> groupScratch_;  // SplitIntoGroups' groups, reused
    // Per crossing pair, the separator SeparatorsOutOfReach reached last:
    // tried first.
    std::vector<std::size_t> reachedSeparator_;
};

}  // namespace kvx
