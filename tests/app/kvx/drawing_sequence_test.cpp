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

// Encodes source and loads the bytes back, so the tests work on a model that went through the
// loader. With sequenced set, freshly computed links are stored in the model before its polygons
// are built; otherwise it keeps the links it was encoded with. EXPECT is used because ASSERT
// cannot return from a function with a result.
ModelInput Input(const writer::Model& source, bool sequenced) {
    ModelInput input;
    LoadError error;
    EXPECT_TRUE(input.model.LoadImage(writer::Encode(source), error)) << error.Describe();
    if (sequenced) StoreLinks(SequenceModel(input.model).links, input.model);
    BuildPolygonSet(input.model, input.polygons);
    return input;
}

std::vector<std::int32_t> IndexOrder(std::size_t n) {
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// The notice grows with each step that fails. CrossingPair without fresh names both the unusable
// stored sequence and the failed search; with fresh, the stored sequence is not consulted and the
// notice starts at "cannot be sequenced".
TEST(DrawingSequence, EachCaseDrawsWhatItShouldAndSaysWhy) {
    const struct Case {
        const char* what;
        writer::Model model;
        bool sequenced;
        bool fresh;
        DrawingOrder order;
        bool searched;
        const char* noticeStart;  // "" for no notice
        const char* noticeEnd;
    } cases[] = {
        {"a stored sequence", writer::House(), true, false, DrawingOrder::Stored, false, "", ""},
        {"a fresh one asked for", writer::House(), true, true, DrawingOrder::Computed, true, "",
         ""},
        {"a stored sequence that cannot be walked", writer::House(), false, false,
         DrawingOrder::Computed, true,
         "stored sequence unusable: ", "; drawn in a freshly computed order"},
        {"no sequence at all", writer::CrossingPair(), false, false, DrawingOrder::Index, true,
         "stored sequence unusable: ",
         "; cannot be sequenced: elements 0 and 1 cut each other's "
         "planes; drawn in index order"},
        {"no sequence, fresh asked for", writer::CrossingPair(), false, true, DrawingOrder::Index,
         true, "cannot be sequenced: ", "; drawn in index order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelInput input = Input(c.model, c.sequenced);
        const std::size_t n = input.model.elements.size();
        // No eye is given here, while the expected walk below starts from Vec3{}, so the default
        // eye is checked as well.
        const DrawingSequence drawing = ChooseDrawingSequence(input, c.fresh, 0, nullptr);
        EXPECT_EQ(drawing.order, c.order);
        EXPECT_EQ(drawing.searched, c.searched);
        EXPECT_FALSE(drawing.gaveUp);
        const std::string notice = drawing.Notice("order");
        EXPECT_TRUE(notice.starts_with(c.noticeStart)) << notice;
        EXPECT_TRUE(notice.ends_with(c.noticeEnd)) << notice;
        std::vector<std::int32_t> drawn = drawing.elements;
        if (c.order == DrawingOrder::Index) {
            EXPECT_EQ(drawn, IndexOrder(n));
            EXPECT_FALSE(drawing.CoreElements().empty());
        } else {
            // Every element once, in the walk of the sequence chosen.
            EXPECT_EQ(drawn,
                      WalkInPaintersOrder(drawing.sequence, input.polygons, Vec3{}).elements);
            // Sorting comes after the order has been compared, since it destroys that order. The
            // sorted list equals 0 to n-1 only when no element is lost or drawn twice.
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
    // The two eyes must give different orders, or the checks below would pass even if the eye were
    // ignored.
    ASSERT_NE(fromEast, WalkInPaintersOrder(stored, input.polygons, west).elements);
    EXPECT_EQ(ChooseDrawingSequence(input, false, 0, nullptr, east).elements, fromEast);
    // Input stored the links that SequenceModel gave for this same model, so a fresh search is
    // expected to lead to the same walk.
    EXPECT_EQ(ChooseDrawingSequence(input, true, 0, nullptr, east).elements, fromEast);
}

}  // namespace
}  // namespace kvx::tool
