// What render and view draw: the stored sequence when it can be walked,
// a fresh one when it cannot or is asked for, index order with the core
// marked when there is none, walked from the eye asked for.
#include "app/kvx/drawing_sequence.h"

#include <gtest/gtest.h>
#include <kvx/sequence/model_sequencing.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx::tool {
namespace {

// Builds models in memory, lets ChooseDrawingSequence pick what to draw, and compares the pick
// with an order worked out apart from it. Input encodes a source model, loads that image, stores a
// sequence in it when asked and builds its polygons; the choice and the walk it is compared with
// then work from the same ModelInput. The tests go through the choice between the three drawing
// orders, the effect of the eye, and stored links damaged on purpose.
ModelInput Input(const writer::Model& source, bool sequenced) {
    ModelInput input;
    LoadError error;
    EXPECT_TRUE(input.model.LoadImage(writer::Encode(source), error)) << error.Describe();
    // Only the loaded model gets the links. Without this step House counts as having no stored
    // order, which the third case of the first test relies on.
    if (sequenced) StoreLinks(SequenceModel(input.model).links, input.model);
    BuildPolygonSet(input.model, input.polygons);
    return input;
}

// Counts up from 0, so n = 3 gives 0, 1, 2. It serves both as the expected index order and as the
// list a sorted walk must equal.
std::vector<std::int32_t> IndexOrder(std::size_t n) {
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

TEST(DrawingSequence, EachCaseDrawsWhatItShouldAndSaysWhy) {
    const struct Case {
        const char* what;
        writer::Model model;
        bool sequenced;
        bool fresh;
        DrawingOrder order;
        bool searched;
        // The notice is held by its two ends, so a case can leave the reason in the middle open,
        // as the last one does between "cannot be sequenced: " and "; drawn in index order".
        const char* noticeStart;  // "" for no notice
        const char* noticeEnd;
    } cases[] = {
        {"a stored sequence", writer::House(), true, false, DrawingOrder::Stored, false, "", ""},
        {"a fresh one asked for", writer::House(), true, true, DrawingOrder::Computed, true, "",
         ""},
        {"no stored sequence yet", writer::House(), false, false, DrawingOrder::Computed, true,
         "no stored order yet: drawn in the computed order", ""},
        {"no sequence at all", writer::CrossingPair(), false, false, DrawingOrder::Index, true,
         "no stored order yet; cannot be sequenced: elements 0 and 1 cut each other's "
         "planes; drawn in index order",
         ""},
        {"no sequence, fresh asked for", writer::CrossingPair(), false, true, DrawingOrder::Index,
         true, "cannot be sequenced: ", "; drawn in index order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelInput input = Input(c.model, c.sequenced);
        const std::size_t n = input.model.elements.size();
        const DrawingSequence drawing = ChooseDrawingSequence(input, c.fresh, 0, nullptr);
        EXPECT_EQ(drawing.order, c.order);
        EXPECT_EQ(drawing.searched, c.searched);
        EXPECT_FALSE(drawing.gaveUp);
        const std::string notice = drawing.Notice();
        EXPECT_TRUE(notice.starts_with(c.noticeStart)) << notice;
        EXPECT_TRUE(notice.ends_with(c.noticeEnd)) << notice;
        // A copy, because the check for completeness below sorts it and the drawing is const.
        std::vector<std::int32_t> drawn = drawing.elements;
        if (c.order == DrawingOrder::Index) {
            EXPECT_EQ(drawn, IndexOrder(n));
            EXPECT_FALSE(drawing.CoreElements().empty());
        } else {
            // Every element once, in the walk of the sequence chosen.
            EXPECT_EQ(drawn,
                      WalkInPaintersOrder(drawing.sequence, input.polygons, Vec3{}).elements);
            // Sorting turns "every element once" into one comparison: a walk of 2, 0, 2 over three
            // elements would sort to 0, 2, 2 and differ from 0, 1, 2.
            std::sort(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn, IndexOrder(n));
            EXPECT_TRUE(drawing.core.members.empty());
        }
    }
}

TEST(DrawingSequence, TheOrderIsTheWalkFromTheEyeAskedFor) {
    const ModelInput input = Input(writer::House(), true);
    const StoredSequence stored = ReadStoredSequence(input.model);
    const Vec3 east{1000, 0, 100};
    const Vec3 west{-1000, 0, 100};
    const std::vector<std::int32_t> fromEast =
        WalkInPaintersOrder(stored, input.polygons, east).elements;
    // The two eyes must give different walks of House; otherwise the checks below would pass even
    // if the eye were ignored.
    ASSERT_NE(fromEast, WalkInPaintersOrder(stored, input.polygons, west).elements);
    EXPECT_EQ(ChooseDrawingSequence(input, false, 0, nullptr, east).elements, fromEast);
    // The fresh sequence must walk as the stored one does: Input stored what SequenceModel gave
    // for this same model, so computing it again has to lead to the same order.
    EXPECT_EQ(ChooseDrawingSequence(input, true, 0, nullptr, east).elements, fromEast);
}

TEST(DrawingSequence, ABrokenStoredOrderIsSaidInOneShortClause) {
    const struct {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*damage)(StoredSequence&);
        const char* clause;
    } cases[] = {
        {"no root, links kept", [](StoredSequence& s) { s.root = NO_LINK; }, "no stored order yet"},
        {"the root past the last element", [](StoredSequence& s) { s.root = 200; },
         "stored order broken (its root is past the last element)"},
        {"a link past the last element",
         [](StoredSequence& s) { s.links[static_cast<std::size_t>(s.root)].frontLink = 200; },
         "stored order broken (a link of element "},
        {"a link back to the root",
         [](StoredSequence& s) { s.links[static_cast<std::size_t>(s.root)].frontLink = s.root; },
         " is reached twice)"},
        {"a subtree left out",
         [](StoredSequence& s) {
             // The root itself stays valid but loses both its links, so the walk ends at the root
             // and the other elements are reached from nowhere.
             LinkSlots& root = s.links[static_cast<std::size_t>(s.root)];
             root.frontLink = root.backLink = NO_LINK;
         },
         " elements are linked from nowhere)"},
    };
    const ModelInput sequenced = Input(writer::House(), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so that one case's broken links do not carry over into
        // the next.
        ModelInput input = sequenced;
        StoredSequence stored = ReadStoredSequence(input.model);
        c.damage(stored);
        // The damage goes back into the model, because ChooseDrawingSequence is given the model
        // and not this StoredSequence.
        StoreLinks(stored, input.model);
        const DrawingSequence drawing = ChooseDrawingSequence(input, false, 0, nullptr);
        EXPECT_EQ(drawing.order, DrawingOrder::Computed);
        // Looked for anywhere in the clause: some cases give only its fixed words and leave out
        // the element number or count beside them.
        EXPECT_NE(drawing.storedClause.find(c.clause), std::string::npos) << drawing.storedClause;
        EXPECT_TRUE(drawing.Notice().starts_with(drawing.storedClause + ": drawn in the computed "
                                                                        "order"))
            << drawing.Notice();
        EXPECT_FALSE(drawing.storedProblem.empty());
    }
}

}  // namespace
}  // namespace kvx::tool
