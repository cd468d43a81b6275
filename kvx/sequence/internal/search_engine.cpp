/*
 * Prepares a list for searching, then bounds each search by a step limit and a stop callback. A
 * requested subset goes to the Build of the traced or untraced search, whichever the presence of a
 * trace writer selected. Both bounds act through stats_.stopped, which BuildSubset clears first.
 */
#include <kvx/sequence/internal/search_engine.h>
#include <kvx/sequence/internal/traced_search.h>
#include <kvx/sequence/internal/untraced_search.h>

#include <algorithm>

namespace kvx {

// masks_ is built from list_ and n_, so both must stay declared before it.
SearchEngine::SearchEngine(const RelationTable& table, std::span<const std::int32_t> list,
                           SearchOptions options)
    : table_(table),
      list_(list.begin(), list.end()),
      options_(std::move(options)),
      n_(std::min(list_.size(), MAX_SEARCH_ELEMENTS)),
      words_(std::max<std::size_t>(1, (n_ + 63) / 64)),
      masks_(table_, std::span(list_).first(n_)) {}

std::optional<SequenceTree> SearchEngine::BuildSubset(const ElementSet& positions) {
    if (list_.size() > MAX_SEARCH_ELEMENTS) {
        // Marked stopped, so that the empty result is not taken for proof that no tree exists.
        stats_.stopped = true;
        return std::nullopt;
    }
    stats_.stopped = false;
    // Only positions in the list: the words past it must stay zero.
    const ElementSet full = FullSet();
    ElementSet set{};
    for (std::size_t w = 0; w < set.size(); ++w) set[w] = positions[w] & full[w];
    return Build(set);
}

bool SearchEngine::Step() {
    const std::uint64_t steps = stats_.attempts + stats_.replayedAttempts;
    if (options_.maxSteps != 0 && steps >= options_.maxSteps) stats_.stopped = true;
    if ((steps & 4095U) == 0 && options_.shouldStop && options_.shouldStop(stats_)) {
        stats_.stopped = true;
    }
    return !stats_.stopped;
}

bool SearchEngine::BulkSteps(std::uint64_t steps) {
    const std::uint64_t before = stats_.attempts + stats_.replayedAttempts;
    // Refused before anything is counted, so the caller can replay singly up to the exact limit.
    if (options_.maxSteps != 0 && before + steps >= options_.maxSteps) return false;
    stats_.replayedAttempts += steps;
    // Asked when the steps pass a multiple of 4096, as one by one they would.
    if (options_.shouldStop && ((before + steps) >> 12) != (before >> 12) &&
        options_.shouldStop(stats_)) {
        // Still returns true, as the steps are already counted: from 4000, 200 steps pass 4096 and
        // ask once.
        stats_.stopped = true;
    }
    return true;
}

std::unique_ptr<SearchEngine> MakeSearchEngine(const RelationTable& table,
                                               std::span<const std::int32_t> list,
                                               TraceWriter* trace, SearchOptions options) {
    if (trace != nullptr) {
        return std::make_unique<TracedSearch>(table, list, *trace, std::move(options));
    }
    return std::make_unique<UntracedSearch>(table, list, std::move(options));
}

}  // namespace kvx
