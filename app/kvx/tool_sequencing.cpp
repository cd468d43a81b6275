#include "app/kvx/tool_sequencing.h"

#include <cassert>

namespace kvx::tool {

ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, ProgressLine* progress) {
    SequencingOptions options;
    // Beyond a few decades a limit is no limit, and the deadline would overflow the clock.
    if (timeLimitSeconds > 0 && timeLimitSeconds < 1e9) {
        options.timeLimit = std::chrono::duration_cast<SequencingOptions::Duration>(
            std::chrono::duration<double>(timeLimitSeconds));
    }
    if (progress != nullptr) {
        options.shouldStop = [progress](const SearchStats& stats,
                                        SequencingOptions::Duration elapsed) {
            progress->Update(stats, elapsed);
            return false;
        };
    }
    // Pruning leaves the tree as it is; it only fails hopeless sub-lists sooner.
    options.pruneUnorderable = true;
    options.findCore = true;
    ToolSequencing run;
    run.result = polygons != nullptr ? SequenceModel(model, *polygons, options)
                                     : SequenceModel(model, options);
    if (progress != nullptr) progress->Clear();
    switch (run.result.outcome) {
        case SequencingOutcome::Found:
            run.outcome = SequenceOutcome::Found;
            break;
        case SequencingOutcome::NoSequence:
            // Without its core found in time, the search could not tell why: it gave up.
            run.outcome = run.result.coreSearch == CoreSearch::Found ? SequenceOutcome::Unorderable
                                                                     : SequenceOutcome::GaveUp;
            break;
        case SequencingOutcome::Stopped:
        case SequencingOutcome::TooManyElements:
        case SequencingOutcome::NotSearched:
            assert(run.result.outcome != SequencingOutcome::TooManyElements);
            run.outcome = SequenceOutcome::GaveUp;
            break;
    }
    return run;
}

}  // namespace kvx::tool
