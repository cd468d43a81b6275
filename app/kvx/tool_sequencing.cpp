#include "app/kvx/tool_sequencing.h"

#include <cassert>

namespace kvx::tool {

ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, ProgressLine* progress) {
    SearchProgress onProgress;
    if (progress != nullptr) {
        onProgress = [progress](const SearchStats& stats, SequencingOptions::Duration elapsed) {
            progress->Update(stats, elapsed);
        };
    }
    ToolSequencing run = SequenceWithinLimits(model, polygons, timeLimitSeconds, onProgress);
    if (progress != nullptr) progress->Clear();
    return run;
}

ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, const SearchProgress& onProgress) {
    SequencingOptions options;
    // Beyond a few decades a limit is no limit, and the deadline would overflow the clock.
    if (timeLimitSeconds > 0 && timeLimitSeconds < 1e9) {
        options.timeLimit = std::chrono::duration_cast<SequencingOptions::Duration>(
            std::chrono::duration<double>(timeLimitSeconds));
    }
    if (onProgress) {
        options.shouldStop = [&onProgress](const SearchStats& stats,
                                           SequencingOptions::Duration elapsed) {
            onProgress(stats, elapsed);
            return false;
        };
    }
    // Pruning leaves the tree as it is; it only fails hopeless sub-lists sooner.
    options.pruneUnorderable = true;
    options.findCore = true;
    ToolSequencing run;
    run.result = polygons != nullptr ? SequenceModel(model, *polygons, options)
                                     : SequenceModel(model, options);
    switch (run.result.outcome) {
        case SequencingOutcome::Found:
            run.verdict = SearchVerdict::Found;
            break;
        case SequencingOutcome::NoSequence:
            // Without its core found in time, the search could not tell why: it gave up.
            run.verdict = run.result.coreSearch == CoreSearch::Found ? SearchVerdict::Unorderable
                                                                     : SearchVerdict::GaveUp;
            break;
        case SequencingOutcome::Stopped:
        case SequencingOutcome::TooManyElements:
        case SequencingOutcome::NotSearched:
            assert(run.result.outcome != SequencingOutcome::TooManyElements);
            run.verdict = SearchVerdict::GaveUp;
            break;
    }
    return run;
}

}  // namespace kvx::tool
