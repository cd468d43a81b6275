#include <kvx/sequence/model_sequencing.h>

#include <cassert>
#include <numeric>
#include <optional>
#include <vector>

namespace kvx {

namespace {

// The search and what follows it, on a model whose table result holds.
void Search(const ModelFile& model, const SequencingOptions& options, ModelSequencing& result) {
    using Clock = std::chrono::steady_clock;
    const RelationTable& table = result.geometry.table;
    std::vector<std::int32_t> list(table.size);
    std::iota(list.begin(), list.end(), 0);
    SearchOptions search;
    search.memoryBudget = options.memoryBudget;
    search.maxSteps = options.maxSteps;
    search.pruneUnorderable = options.pruneUnorderable;  // the search ignores it with a trace
    search.prefault = options.prefault;
    const Clock::time_point start = Clock::now();
    const bool timed = options.timeLimit > SequencingOptions::Duration::zero();
    if (timed || options.shouldStop) {
        // Past the clock's range a limit is no limit.
        const Clock::time_point deadline =
            timed && options.timeLimit < Clock::time_point::max() - start
                ? start + options.timeLimit
                : Clock::time_point::max();
        search.shouldStop = [&options, start, deadline](const SearchStats& stats) {
            const Clock::time_point now = Clock::now();
            const bool asked = options.shouldStop && options.shouldStop(stats, now - start);
            return asked || now >= deadline;
        };
    }

    SequenceSearch searcher(table, list, options.trace, search);
    std::optional<SequenceTree> tree = searcher.Build();
    result.stats = searcher.stats();
    if (tree) {
        result.outcome = SequencingOutcome::Found;
        result.tree = std::move(*tree);
        result.depth = TreeDepth(result.tree);
        result.links = SequenceFromTree(result.tree, model.elements.size());
    } else if (result.stats.stopped) {
        result.outcome = SequencingOutcome::Stopped;
    } else {
        result.outcome = SequencingOutcome::NoSequence;
        if (options.findCore && options.trace == nullptr) {
            // The core search asks the same search, so what it has learnt is reused.
            result.coreSearch = FindUnorderableCore(table, searcher, result.core);
        } else if (options.findCore) {
            // Asked of the traced search, the core's sub-lists would go into the trace.
            search.pruneUnorderable = true;
            SequenceSearch quiet(table, list, nullptr, search);
            result.coreSearch = FindUnorderableCore(table, quiet, result.core);
        }
    }
    result.elapsed = Clock::now() - start;
}

// A relation table of so many elements could be far too large, and no
// sequence could be stored anyway.
bool TooMany(const ModelFile& model) { return model.elements.size() > MAX_SEQUENCED_ELEMENTS; }

}  // namespace

ModelSequencing SequenceModel(const ModelFile& model, const SequencingOptions& options) {
    assert(model.planes.size() == model.elements.size());
    ModelSequencing result;
    if (TooMany(model)) {
        BuildPolygonSet(model, result.geometry.polygons);
        result.geometry.notCoplanar = NotCoplanarElements(result.geometry.polygons);
        result.outcome = SequencingOutcome::TooManyElements;
        return result;
    }
    result.geometry = BuildGeometry(model);
    if (options.geometryReady) options.geometryReady(result.geometry);
    if (options.search) Search(model, options, result);
    return result;
}

ModelSequencing SequenceModel(const ModelFile& model, const PolygonList& polygons,
                              const SequencingOptions& options) {
    assert(model.planes.size() == model.elements.size());
    assert(polygons.size() == model.elements.size());
    ModelSequencing result;
    result.geometry.notCoplanar = NotCoplanarElements(polygons);
    if (TooMany(model)) {
        result.outcome = SequencingOutcome::TooManyElements;
        return result;
    }
    result.geometry.table = BuildRelationTable(polygons);
    if (options.search) Search(model, options, result);
    return result;
}

}  // namespace kvx
