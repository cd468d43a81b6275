// The one call from a loaded model to its sequence: each outcome with what
// it fills in, the links a model can store, bounds, and the trace staying
// kvxseq's whatever else is asked for.
#include <gtest/gtest.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/sequence_check.h>

#include <sstream>
#include <string>

#include "testkit/bench_models.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

// Encodes the source and loads the bytes back, so each test works on a model as the loader makes
// it. A failed load is only recorded by EXPECT_TRUE: the model is still returned and the calling
// test goes on with whatever it holds.
ModelFile Loaded(const writer::Model& source) {
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(writer::Encode(source), error)) << error.Describe();
    return model;
}

// n copies of one triangle: more than 255 cannot be sequenced.
writer::Model Triangles(int n) {
    // All n polygons share the same three nodes, so no triangle can cut another's plane and the
    // count alone decides the outcome: 255 is Found, 256 is TooManyElements.
    writer::Model m;
    const std::uint8_t a = m.AddNode(0, 0, 0);
    const std::uint8_t b = m.AddNode(1, 0, 0);
    const std::uint8_t c = m.AddNode(0, 1, 0);
    for (int k = 0; k < n; ++k) m.AddPolygon({a, b, c});
    return m;
}

// The options come by value because the trace pointer is replaced by one to a local writer, which
// must not stay in the caller's copy after the return. A trace the caller had set is ignored.
std::string Trace(const ModelFile& model, SequencingOptions options) {
    std::ostringstream out;
    TraceWriter trace(out);
    options.trace = &trace;
    SequenceModel(model, options);
    // The writer is still alive when the returned string is made, so its destructor would come too
    // late to pass on text it holds; it has to be drained before the stream is read.
    trace.Drain();
    return out.str();
}

// Runs both forms of SequenceModel on each case and compares them field by field, then checks the
// first result as far as its outcome allows: table only, no tree, or a full sequence.
TEST(SequenceModel, EachOutcomeFillsInWhatItPromises) {
    const struct Case {
        const char* what;
        writer::Model model;
        SequencingOutcome outcome;
        // The element numbers expected in geometry.notCoplanar. The warped quad lists element 5
        // and is still Found, so such an element is reported without stopping the search.
        std::vector<std::int32_t> notCoplanar;
    } cases[] = {
        {"house", writer::House(), SequencingOutcome::Found, {}},
        {"warped top", writer::WarpedQuad(), SequencingOutcome::Found, {5}},
        {"no elements", writer::Model{}, SequencingOutcome::Found, {}},
        {"crossing pair", writer::CrossingPair(), SequencingOutcome::NoSequence, {}},
        {"255 elements", Triangles(255), SequencingOutcome::Found, {}},
        {"256 elements", Triangles(256), SequencingOutcome::TooManyElements, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelFile model = Loaded(c.model);
        const std::size_t n = model.elements.size();
        const ModelSequencing result = SequenceModel(model);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.geometry.polygons.size(), n);
        EXPECT_EQ(result.geometry.notCoplanar, c.notCoplanar);
        // Given the polygons a front end has built, the same result, the
        // polygons left to the caller.
        PolygonList polygons;
        BuildPolygonSet(model, polygons);
        const ModelSequencing given = SequenceModel(model, polygons);
        EXPECT_EQ(given.outcome, c.outcome);
        EXPECT_TRUE(given.geometry.polygons.empty());
        EXPECT_EQ(given.geometry.notCoplanar, c.notCoplanar);
        EXPECT_EQ(given.geometry.table.size, result.geometry.table.size);
        // Compared inside EXPECT_TRUE, so a difference is reported as false without printing the
        // cells of both tables.
        EXPECT_TRUE(given.geometry.table.cells == result.geometry.table.cells);
        EXPECT_EQ(given.stats.attempts, result.stats.attempts);
        EXPECT_EQ(given.links.root, result.links.root);
        // The loop below indexes both vectors with one counter, so unequal lengths must end the
        // test here.
        ASSERT_EQ(given.links.links.size(), result.links.links.size());
        for (std::size_t e = 0; e < given.links.links.size(); ++e) {
            EXPECT_EQ(given.links.links[e].frontLink, result.links.links[e].frontLink) << e;
            EXPECT_EQ(given.links.links[e].backLink, result.links.links[e].backLink) << e;
        }
        // With too many elements the polygons are still built, 256 of them as checked above, but
        // there is no relation table and no search. This case must leave before the table is
        // expected to have n rows.
        if (c.outcome == SequencingOutcome::TooManyElements) {
            EXPECT_EQ(result.geometry.table.size, 0U);
            EXPECT_EQ(result.stats.attempts, 0U);
            continue;
        }
        ASSERT_EQ(result.geometry.table.size, n);
        // NoSequence still comes with a full relation table; only what a finished search would
        // give, the tree and the links, stays empty.
        if (c.outcome != SequencingOutcome::Found) {
            EXPECT_TRUE(result.tree.empty());
            EXPECT_TRUE(result.links.links.empty());
            continue;
        }
        // The links are a sequence the model can store, of the tree found.
        ASSERT_EQ(result.links.links.size(), n);
        // StoreLinks writes into the model it is given, so it gets a copy. The check then reads
        // the links back from that copy and judges them against the relation table, not against
        // the tree they came from.
        ModelFile stored = model;
        StoreLinks(result.links, stored);
        const SequenceCheck check = CheckStoredSequence(stored, result.geometry.table);
        EXPECT_TRUE(check.valid) << check.first.Describe(n);
        EXPECT_EQ(check.reached, n);
        EXPECT_EQ(result.depth, check.depth);
        EXPECT_EQ(result.depth, TreeDepth(result.tree));
        if (n == 0) {
            EXPECT_EQ(stored.rootElement(), NO_LINK);
        }
    }
}

// The first call uses default options and must leave the core empty. The loop then asks for it
// with and without a trace writer, since tracing must not change which members are found.
TEST(SequenceModel, TheCoreIsFoundOnlyWhenAskedFor) {
    const ModelFile model = Loaded(writer::CrossingPair());
    EXPECT_TRUE(SequenceModel(model).core.members.empty());
    SequencingOptions options;
    options.findCore = true;
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "quiet");
        std::ostringstream out;
        TraceWriter trace(out);
        options.trace = traced ? &trace : nullptr;
        const ModelSequencing result = SequenceModel(model, options);
        ASSERT_EQ(result.coreSearch, CoreSearch::Found);
        ASSERT_EQ(result.core.members.size(), 2U);
        EXPECT_EQ(result.core.members[0].element, 0);
        EXPECT_EQ(result.core.members[1].element, 1);
    }
}

TEST(SequenceModel, TheTraceIsTheSameWhateverElseIsAsked) {
    // No quick check names the core of these crossings, so finding it asks
    // the search for many sub-lists again.
    const ModelFile model = Loaded(bench::BlockedCrossings(4));
    const std::string plain = Trace(model, {});
    // Two empty traces would compare equal and prove nothing, so the reference must hold some
    // text.
    ASSERT_FALSE(plain.empty());
    // Each option is set alone in its own set, so a changed trace points to the option that caused
    // it.
    SequencingOptions core;
    core.findCore = true;
    SequencingOptions pruning;
    pruning.pruneUnorderable = true;
    for (const SequencingOptions& options : {core, pruning})
        EXPECT_EQ(Trace(model, options), plain);

    // Trace() drops the result, so the core run is repeated here to look at it: withoutSearch must
    // be false, or the comparison above would not have covered a core found by searching.
    std::ostringstream out;
    TraceWriter trace(out);
    core.trace = &trace;
    const ModelSequencing result = SequenceModel(model, core);
    EXPECT_EQ(result.coreSearch, CoreSearch::Found);
    EXPECT_FALSE(result.core.withoutSearch);
}

TEST(SequenceModel, BoundsStopTheSearch) {
    const ModelFile model = Loaded(writer::CrossingInShell(40));
    // Nothing remembered: far more steps than the bound allows, and a
    // bound that stops the search if the time and the callback do not.
    constexpr std::uint64_t BOUND = 1000000;
    // This set must run into BOUND by itself, which shows that the model needs that many steps
    // when nothing is remembered. The time and callback sets are copies of it, so they too end at
    // BOUND if their own limit fails.
    SequencingOptions forgetful;
    forgetful.memoryBudget = 0;
    forgetful.maxSteps = BOUND;
    ASSERT_TRUE(SequenceModel(model, forgetful).stats.stopped) << "the model is too easy";

    SequencingOptions steps;
    steps.maxSteps = 10;
    SequencingOptions time = forgetful;
    time.timeLimit = std::chrono::nanoseconds(1);
    SequencingOptions asked = forgetful;
    int asks = 0;
    // Answers false the first time and true the second. The count of 2 checked at the end shows
    // both that the search went on after a false and that it did not ask again after a true.
    asked.shouldStop = [&asks](const SearchStats&, SequencingOptions::Duration elapsed) {
        EXPECT_GE(elapsed.count(), 0);
        return ++asks == 2;
    };
    for (const SequencingOptions* options : {&steps, &time, &asked}) {
        const ModelSequencing result = SequenceModel(model, *options);
        EXPECT_EQ(result.outcome, SequencingOutcome::Stopped);
        EXPECT_TRUE(result.stats.stopped);
        // BOUND / 10 is 100000 steps, replayed ones included. Staying below it shows that the
        // limit under test stopped the search, not the BOUND that two of the sets inherit.
        EXPECT_LT(result.stats.attempts + result.stats.replayedAttempts, BOUND / 10);
        EXPECT_TRUE(result.tree.empty());
    }
    EXPECT_EQ(asks, 2);
}

TEST(SequenceModel, GeometryComesFirstAndAloneWhenNoSearchIsWanted) {
    const ModelFile model = Loaded(writer::WarpedQuad());
    std::ostringstream out;
    TraceWriter trace(out);
    SequencingOptions options;
    options.trace = &trace;
    // The callback writes to the same stream as the trace, so the order of the text shows the
    // order of events: "[1]" for the one element that is not coplanar, then "1." where the trace
    // begins.
    options.geometryReady = [&out](const ModelGeometry& geometry) {
        out << "[" << geometry.notCoplanar.size() << "]";
    };
    EXPECT_EQ(SequenceModel(model, options).outcome, SequencingOutcome::Found);
    EXPECT_TRUE(out.str().starts_with("[1]1.")) << out.str();

    options.search = false;
    // The same stream and writer serve the second run, so the first run's text is cleared.
    // Draining before the last check brings out anything traced since, so "[1]" alone means that
    // no search wrote a line.
    out.str("");
    const ModelSequencing result = SequenceModel(model, options);
    trace.Drain();
    EXPECT_EQ(result.outcome, SequencingOutcome::NotSearched);
    EXPECT_EQ(result.geometry.table.size, model.elements.size());
    EXPECT_EQ(out.str(), "[1]");
}

}  // namespace
}  // namespace kvx
