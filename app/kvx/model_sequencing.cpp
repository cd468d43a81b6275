#include "app/kvx/model_sequencing.h"

#include <numeric>
#include <optional>
#include <vector>

namespace kvx::tool {

ModelSequencing SequenceModel(const RelationTable& table, const SequenceLimits& limits,
                              ProgressLine* progress) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Beyond a few decades a limit is no limit, and the deadline would overflow the clock.
    const bool limited = limits.timeLimitSeconds > 0 && limits.timeLimitSeconds < 1e9;
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(limited ? limits.timeLimitSeconds : 0));

    ModelSequencing result;
    std::vector<std::int32_t> list(table.size);
    std::iota(list.begin(), list.end(), 0);
    SearchOptions options;
    // Pruning leaves the tree as it is; it only fails hopeless sub-lists sooner.
    options.pruneUnorderable = true;
    options.shouldStop = [start, deadline, limited, progress](const SearchStats& stats) {
        const Clock::time_point now = Clock::now();
        if (progress != nullptr) progress->Update(stats, now - start);
        return limited && now >= deadline;
    };
    SequenceSearch search(table, list, nullptr, options);
    std::optional<SequenceTree> tree = search.Build();
    result.stats = search.stats();
    if (tree) {
        result.outcome = SequenceOutcome::Found;
        result.tree = std::move(*tree);
        result.depth = TreeDepth(result.tree);
    } else if (!result.stats.stopped) {
        // The core search asks the same search, so what it has learnt is reused.
        const CoreSearch core = FindUnorderableCore(table, search, result.core);
        result.outcome =
            core == CoreSearch::Found ? SequenceOutcome::Unorderable : SequenceOutcome::GaveUp;
    }
    if (progress != nullptr) progress->Clear();
    result.elapsed = Clock::now() - start;
    return result;
}

}  // namespace kvx::tool
