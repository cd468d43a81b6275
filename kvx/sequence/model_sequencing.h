// The whole way from a loaded model to its rendering sequence, in one call:
// the polygons and planes, the elements that are not coplanar, the relation
// table, the search for the partition tree, and the links a model stores.
// Front ends call this and then tell their users about the result; nothing
// here prints.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/model_geometry.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/sequence_tree.h>
#include <kvx/sequence/trace_writer.h>
#include <kvx/sequence/unorderable_core.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvx {

enum class SequencingOutcome {
    Found,            // tree, depth and links hold the sequence
    NoSequence,       // the elements cannot be ordered; core says why when it was asked for
    Stopped,          // a bound or the stop callback ended the search before it could tell
    TooManyElements,  // more than MAX_SEQUENCED_ELEMENTS: polygons and notCoplanar only
    NotSearched,      // options.search was false: the geometry only
};

struct SequencingOptions {
    using Duration = std::chrono::steady_clock::duration;

    // Receives the search's trace, as kvxseq prints it; null for none. It
    // must not be used by anything else while the call runs.
    TraceWriter* trace = nullptr;
    // Called once the geometry is built, before the search writes any
    // trace: where a front end reports the elements that are not coplanar
    // ahead of the trace. Not called for TooManyElements.
    std::function<void(const ModelGeometry&)> geometryReady;
    // False: build the geometry and stop there (outcome NotSearched).
    bool search = true;
    // Bounds on the searching, zero for none: the time for the tree and
    // the core together, the steps (SearchOptions::maxSteps) for each search.
    Duration timeLimit{};
    std::uint64_t maxSteps = 0;
    // Asked about every 4096 steps with the statistics so far and the time
    // since the search began; true stops it. Also the place to show progress.
    std::function<bool(const SearchStats&, Duration elapsed)> shouldStop;
    // Memory for remembering sub-lists; the search goes on without
    // remembering more once it is used up, so this bounds memory, not success.
    std::size_t memoryBudget = SearchOptions{}.memoryBudget;
    // Fail at once the sub-lists that provably have no tree: the same result
    // and tree, sooner. Applies only without a trace, whose text it would change.
    bool pruneUnorderable = false;
    // The search's page hint (SearchOptions::prefault): a program passes its
    // system's, which makes a search with a long trace faster; null for none.
    PrefaultHint prefault = nullptr;
    // When there is no sequence, also look for the unorderable core: a
    // smallest set of elements that cannot be ordered among themselves.
    bool findCore = false;
};

struct ModelSequencing {
    using Duration = std::chrono::steady_clock::duration;

    SequencingOutcome outcome = SequencingOutcome::NotSearched;
    // Polygons and notCoplanar always; the relation table unless the
    // outcome is TooManyElements.
    ModelGeometry geometry;
    SequenceTree tree;     // when Found; empty for a model without elements
    int depth = 0;         // of tree, in nodes
    StoredSequence links;  // when Found: what StoreLinks writes into the model
    SearchStats stats;     // of the search for the tree
    CoreSearch coreSearch = CoreSearch::Stopped;  // when NoSequence and options.findCore
    UnorderableCore core;                         // when coreSearch is Found
    Duration elapsed{};  // time spent searching, the tree and the core together
};

// Sequences a model that has come through Load (or LoadImage): its
// elements 0 to N-1, in that order, which is the order kvxseq searches
// them in, so the tree and the trace are kvxseq's. The model is not
// changed; StoreLinks(result.links, model) makes it carry the sequence.
// Never fails on a loaded model: every outcome is in the result.
ModelSequencing SequenceModel(const ModelFile& model, const SequencingOptions& options = {});

// The same for a model whose polygons the caller has built already
// (BuildPolygonSet(model, polygons)), as a front end that draws the model
// has: they are used instead of being built again. result.geometry then
// holds the rest of the geometry, notCoplanar and the relation table, and
// its polygons stay empty; geometryReady is not called.
ModelSequencing SequenceModel(const ModelFile& model, const PolygonList& polygons,
                              const SequencingOptions& options = {});

}  // namespace kvx
