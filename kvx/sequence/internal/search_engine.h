// The search behind SequenceSearch, private to the library: what the
// traced search (traced_search.h) and the untraced one (untraced_search.h)
// share. That is the list and how its members lie against each other's
// planes, the order in which splitters are tried, the bounds on steps and
// time, and the counts.
//
// Every sub-list the search meets keeps the order of the top-level list,
// so the set of its members identifies it: both searches remember
// sub-lists by that set.
#pragma once

#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/element_set.h>
#include <kvx/sequence/internal/plane_masks.h>
#include <kvx/sequence/sequence_tree.h>
#include <kvx/sequence/trace_writer.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace kvx {

// Calls f with std::integral_constant<std::size_t, W>{}, W being words (1
// to 4; more counts as 4): the search runs compiled for the words of an
// ElementSet its list fills, the rest of every set being zero.
template <typename F>
decltype(auto) WithWords(std::size_t words, F&& f) {
    switch (words) {
        case 1:
            return f(std::integral_constant<std::size_t, 1>{});
        case 2:
            return f(std::integral_constant<std::size_t, 2>{});
        case 3:
            return f(std::integral_constant<std::size_t, 3>{});
        default:
            return f(std::integral_constant<std::size_t, 4>{});
    }
}

// Restores a stack shared by nested calls to its height at a call's
// start, however the call returns, so that a call allocates nothing.
template <typename V>
class StackHeight {
public:
    explicit StackHeight(V& v) : v_(v), size_(v.size()) {}
    StackHeight(const StackHeight&) = delete;
    StackHeight& operator=(const StackHeight&) = delete;
    ~StackHeight() { v_.resize(size_); }
    std::size_t at() const { return size_; }

private:
    V& v_;
    std::size_t size_;
};

// How a traced search used the traces it kept as text.
struct ReplayStats {
    std::size_t keptTraceBytes = 0;    // of SearchStats::memoryBytes, kept traces
    std::uint64_t flatReplays = 0;     // remembered sub-lists replayed from their kept trace
    std::uint64_t shiftedReplays = 0;  // of those, at another depth than the one kept
    // Of those, the ones whose first depth has another number of digits
    // where it is replayed (kept at 9, replayed at 10, or the other way),
    // and the deepest depth one was replayed at.
    std::uint64_t shiftedReplaysChangingDigits = 0;
    std::int32_t deepestShiftedReplay = 0;
};

class SearchEngine {
public:
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;
    virtual ~SearchEngine() = default;

    // As SequenceSearch::BuildSubset.
    std::optional<SequenceTree> BuildSubset(const ElementSet& positions);

    const SearchStats& stats() const { return stats_; }
    const ReplayStats& replayStats() const { return replay_; }
    const std::vector<std::int32_t>& list() const { return list_; }
    ElementSet FullSet() const { return FirstPositions(n_); }

protected:
    // list: the top-level element list, each member once.
    SearchEngine(const RelationTable& table, std::span<const std::int32_t> list,
                 SearchOptions options);

    // Searches set, which holds positions of the list only; the list is at
    // most MAX_SEARCH_ELEMENTS long.
    virtual std::optional<SequenceTree> Build(const ElementSet& set) = 0;

    // Pushes the admissible members of set on rankStack_, each as its
    // score above its position, so that plain integer order is the order
    // in which they are tried.
    template <std::size_t W>
    void Rank(const ElementSet& set);
    // The position of the k-th splitter to try among those Rank pushed at
    // [from, to), k counted from from and taken in turn.
    std::size_t RankedSplitter(std::size_t k, std::size_t from, std::size_t to);
    // Counts one attempt made or replayed; false once the search must stop.
    bool Step();
    // Counts steps replayed in one go; false when they must be replayed
    // one by one, because a bound would fall inside them.
    bool BulkSteps(std::uint64_t steps);

    static constexpr unsigned POSITION_BITS = 9;
    static constexpr std::uint32_t POSITION_MASK = (1U << POSITION_BITS) - 1;

    const RelationTable& table_;
    std::vector<std::int32_t> list_;
    SearchOptions options_;
    SearchStats stats_;
    ReplayStats replay_;
    std::size_t n_ = 0;      // members searched: the list, unless it is too long
    std::size_t words_ = 1;  // of an ElementSet that the list fills
    PlaneMasks masks_;
    std::vector<std::uint32_t> rankStack_;  // score << POSITION_BITS | position
};

// The traced search when trace is not null, the untraced one otherwise;
// table and trace must outlive it.
std::unique_ptr<SearchEngine> MakeSearchEngine(const RelationTable& table,
                                               std::span<const std::int32_t> list,
                                               TraceWriter* trace, SearchOptions options);

template <std::size_t W>
void SearchEngine::Rank(const ElementSet& set) {
    // Within one call neither the list nor the table changes, so the
    // splitters come in one fixed order: each score is computed once. No
    // member spans an admissible candidate, so what is not in front of its
    // plane is behind it.
    const int members = CountAnd<W>(set, set);
    for (std::size_t w = 0; w < W; ++w) {
        for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
            const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (Intersects<W>(set, masks_.spanning[c])) continue;
            const auto score = static_cast<std::uint32_t>(
                std::abs(members - 2 * CountAnd<W>(set, masks_.front[c])));
            rankStack_.push_back(score << POSITION_BITS | static_cast<std::uint32_t>(c));
        }
    }
}

inline std::size_t SearchEngine::RankedSplitter(std::size_t k, std::size_t from, std::size_t to) {
    // Mostly the first splitter succeeds: only its choice is needed, and
    // the rest are sorted when it fails. Indices, not iterators: the
    // nested calls grow the same stack.
    const auto at = [&](std::size_t i) {
        return rankStack_.begin() + static_cast<std::ptrdiff_t>(i);
    };
    if (k == from) {
        std::iter_swap(at(from), std::min_element(at(from), at(to)));
    } else if (k == from + 1) {
        std::sort(at(k), at(to));
    }
    return rankStack_[k] & POSITION_MASK;
}

}  // namespace kvx
