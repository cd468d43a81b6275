/*
 * Runs the sequence search under a time limit and reduces its outcome to a verdict. The overload
 * with a ProgressLine wraps the line in a callback and hands over to the other, which sets the
 * options, calls SequenceModel and maps the result. TimeLimitProblem checks a limit through the
 * same LimitOf that the search uses, so both agree on what rounds to zero.
 */
#include "app/kvx/tool_sequencing.h"

#include <cassert>
#include <chrono>
#include <cmath>

#include "app/common/memory_prefault.h"

namespace kvx::tool {

namespace {

// Beyond a few decades a limit is no limit, and the deadline would overflow the clock.
constexpr double NO_LIMIT_FROM_SECONDS = 1e9;

// The limit as the search counts it: zero for none.
SequencingOptions::Duration LimitOf(double timeLimitSeconds) {
    // Written as a negation so that NaN, which compares false with everything, counts as no limit
    // too. Zero, negative values and 1e9 or more also give a zero duration.
    if (!(timeLimitSeconds > 0) || timeLimitSeconds >= NO_LIMIT_FROM_SECONDS) return {};
    return std::chrono::duration_cast<SequencingOptions::Duration>(
        std::chrono::duration<double>(timeLimitSeconds));
}

}  // namespace

std::string TimeLimitProblem(double timeLimitSeconds) {
    if (!std::isfinite(timeLimitSeconds) || timeLimitSeconds <= 0) {
        return "expected a positive number of seconds";
    }
    // The cast in LimitOf truncates: 1e-10 s becomes a count of 0, which the search would take for
    // no limit at all. Limits from 1e9 s up are left out of this test because zero is what they
    // are meant to give.
    if (timeLimitSeconds < NO_LIMIT_FROM_SECONDS && LimitOf(timeLimitSeconds).count() == 0) {
        return "a limit shorter than a nanosecond, the shortest time the search counts";
    }
    return {};
}

ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, ProgressLine* progress) {
    // Stays empty without a progress line; the other overload then sets no shouldStop.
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
    options.timeLimit = LimitOf(timeLimitSeconds);
    if (onProgress) {
        // Used only as a regular call during the search: it returns false each time, so showing
        // progress never ends the search. Capturing by reference works because options does not
        // outlive this function.
        options.shouldStop = [&onProgress](const SearchStats& stats,
                                           SequencingOptions::Duration elapsed) {
            onProgress(stats, elapsed);
            return false;
        };
    }
    // Pruning leaves the tree as it is; it only fails hopeless sub-lists sooner.
    options.pruneUnorderable = true;
    // The verdict below depends on this: NoSequence counts as Unorderable only when the core was
    // found as well.
    options.findCore = true;
    options.prefault = platform::PrefaultForWriting;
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
            // TooManyElements is not expected here. With assertions on it stops the program; with
            // NDEBUG it becomes GaveUp like the other two.
            assert(run.result.outcome != SequencingOutcome::TooManyElements);
            run.verdict = SearchVerdict::GaveUp;
            break;
    }
    return run;
}

}  // namespace kvx::tool
