// The check of a stored sequence: a valid one passes, and each way of
// spoiling it is named by its first fault.
#include <gtest/gtest.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/sequence_check.h>

#include <numeric>
#include <optional>
#include <random>

#include "testkit/relation_tables.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

// Also serves as a root value: with four elements it is out of range and is described as 255
// (none).
constexpr std::uint8_t NONE = NO_LINK;

using namespace test;

// Element 1 at the top with 0 in front and 3 behind; 2 behind 0.
const RelationTable FOUR = Table({{S, F, F, F}, {F, S, F, F}, {B, F, S, X}, {B, B, X, S}});
// Indexed by element, front link first, then back link. From root 1 the front link leads to 0,
// whose back link leads to 2, and the back link of 1 leads to 3. That path 1, 0, 2 gives the depth
// of 3 expected below.
const std::vector<LinkPair> FOUR_LINKS = {{NONE, 2}, {0, 3}, {NONE, NONE}, {NONE, NONE}};

// Overwrites one table cell. Row m is the element being judged and column c the one whose plane
// judges it, so {2, 1, B} puts element 2 behind the plane of element 1.
struct Cell {
    std::size_t m, c;
    Relation r;
};
// Replaces both links of an element, so a case that spoils one must repeat the other: {1, {9, 3}}
// keeps 3 as the back link.
struct Link {
    std::size_t element;
    LinkPair pair;
};

// Each case spoils the valid sequence by a root, some links or some table cells, and expects both
// the fault and its exact wording. The table matters as much as the links: the same links turn
// invalid when a relation changes.
TEST(SequenceCheck, NamesTheFirstFault) {
    const struct Case {
        const char* what;
        std::uint8_t root;
        std::vector<Link> links;
        // An element lying in a plane has a side too: CoplanarSame is accepted in the front group,
        // as for 0 under 1, but is a fault in the back group, as for 3 under 1.
        std::vector<Cell> cells;
        // Some cases hold several faults, so the order of checking counts. With 3 linking to 2,
        // element 2 is reached twice and is also cut by 3, and ReachedTwice is expected. With 3 as
        // the root, 0 and 1 are never reached, yet Cut is expected before NotReached.
        SequenceFault fault;
        const char* description;
    } cases[] = {
        {"as stored", 1, {}, {}, SequenceFault::None, "the stored sequence is valid"},
        {"in the plane on either side",
         1,
         {},
         {{2, 0, O}, {0, 1, S}},
         SequenceFault::None,
         "the stored sequence is valid"},
        {"no root",
         NONE,
         {},
         {},
         SequenceFault::RootOutOfRange,
         "the root element is 255 (none), but the model has 4 elements"},
        {"root past the end",
         7,
         {},
         {},
         SequenceFault::RootOutOfRange,
         "the root element is 7, past the last element 3"},
        {"link past the end",
         1,
         {{1, {9, 3}}},
         {},
         SequenceFault::LinkOutOfRange,
         "the front link of element 1 is 9, past the last element 3"},
        {"link up to the root",
         1,
         {{2, {1, NONE}}},
         {},
         SequenceFault::Cycle,
         "the front link of element 2 leads back to element 1: a cycle"},
        {"link to itself",
         1,
         {{3, {NONE, 3}}},
         {},
         SequenceFault::Cycle,
         "the back link of element 3 leads back to element 3: a cycle"},
        {"two links to one element",
         1,
         {{3, {2, NONE}}},
         {},
         SequenceFault::ReachedTwice,
         "element 2 is reached twice, the second time by the front link of element 3"},
        {"an element left out",
         1,
         {{0, {NONE, NONE}}},
         {},
         SequenceFault::NotReached,
         "element 2 is not reached from the root"},
        {"groups swapped",
         1,
         {{1, {3, 0}}},
         {},
         SequenceFault::WrongSide,
         "element 3 is in the front group of element 1 but is Back to that element's plane"},
        {"facing the same way in the back group",
         1,
         {},
         {{3, 1, S}},
         SequenceFault::WrongSide,
         "element 3 is in the back group of element 1 but is CoplanarSame to that element's "
         "plane"},
        {"wrong side of a node two levels up",
         1,
         {},
         {{2, 1, B}},
         SequenceFault::WrongSide,
         "element 2 is in the front group of element 1 but is Back to that element's plane"},
        {"cut by a plane above",
         3,
         {{3, {2, NONE}}},
         {},
         SequenceFault::Cut,
         "element 2, in the front group of element 3, is cut by that element's plane"},
        {"cut by its own plane",
         1,
         {},
         {{2, 2, X}},
         SequenceFault::CutsOwnPlane,
         "element 2 is cut by its own plane"},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that one case's damage does not carry over to the next.
        std::vector<LinkPair> links = FOUR_LINKS;
        for (const Link& l : c.links) links[l.element] = l.pair;
        RelationTable table = FOUR;
        for (const Cell& cell : c.cells) table.at(cell.m, cell.c) = cell.r;
        const SequenceCheck check = CheckSequence(c.root, links, table);
        EXPECT_EQ(check.valid, c.fault == SequenceFault::None) << c.what;
        EXPECT_EQ(check.first.fault, c.fault) << c.what;
        // The element count is passed in because the text names the last element, here 3.
        EXPECT_EQ(check.first.Describe(links.size()), c.description) << c.what;
        if (check.valid) {
            // The valid cases leave root and links alone, so both share the same count and depth.
            EXPECT_EQ(check.reached, 4U) << c.what;
            EXPECT_EQ(check.depth, 3) << c.what;
        }
    }
}

// Without elements, having no root is the valid state, while root 0 is already out of range.
TEST(SequenceCheck, ModelWithoutElements) {
    const RelationTable empty;
    EXPECT_TRUE(CheckSequence(NONE, {}, empty).valid);
    const SequenceCheck check = CheckSequence(0, {}, empty);
    EXPECT_EQ(check.first.fault, SequenceFault::RootOutOfRange);
    EXPECT_EQ(check.first.Describe(0), "the root element is 0, but the model has no elements");
}

// Whatever the search builds, the check accepts, with the tree's own depth.
TEST(SequenceCheck, AcceptsEveryTreeTheSearchBuilds) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> side(0, 3);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 1 to 12, so element numbers fit the one-byte links and stay clear of 255.
        const std::size_t n = 1 + static_cast<std::size_t>(round % 12);
        RelationTable table(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                table.at(i, j) =
                    percent(rng) < 10 ? Relation::Spanning : static_cast<Relation>(side(rng));
            }
            // Overwrites the random diagonal, which might be Spanning: an element cut by its own
            // plane is a fault to the check.
            table.at(i, i) = percent(rng) < 50 ? Relation::CoplanarSame : Relation::Back;
        }
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        SequenceSearch search(table, list, nullptr);
        const std::optional<SequenceTree> tree = search.Build();
        // A random table may have no tree; such rounds are skipped and not counted.
        if (!tree) continue;
        LinkScratch scratch(n);
        FillLinkScratch(*tree, scratch);
        std::vector<LinkPair> links;
        // The order of the slots is kept, so a link pair's position remains its element number.
        for (const LinkSlots& s : scratch) {
            // The mask keeps the low byte: numbers up to 11 pass unchanged, and a slot of -1 would
            // become 255, the value for no link.
            links.push_back({static_cast<std::uint8_t>(s.frontLink & 0xFF),
                             static_cast<std::uint8_t>(s.backLink & 0xFF)});
        }
        const SequenceCheck check =
            CheckSequence(static_cast<std::uint8_t>(tree->at(tree->root).element), links, table);
        ASSERT_TRUE(check.valid) << "round " << round << ": " << check.first.Describe(n);
        EXPECT_EQ(check.depth, TreeDepth(*tree)) << "round " << round;
        ++checked;
    }
    // Guards against passing merely because nearly every search failed.
    EXPECT_GT(checked, 50);
}

TEST(SequenceCheck, StoredInAModel) {
    ModelFile model;
    LoadError error;
    ASSERT_TRUE(model.LoadImage(writer::Encode(writer::House()), error)) << error.Describe();
    PolygonList polygons;
    BuildPolygonSet(model, polygons);
    // Built once and used for the check before the links are stored as well as the one after.
    const RelationTable table = BuildRelationTable(polygons);
    // As the sample maker leaves it: root 0 and no links.
    EXPECT_EQ(CheckStoredSequence(model, table).first.fault, SequenceFault::NotReached);
    std::vector<std::int32_t> list(polygons.size());
    std::iota(list.begin(), list.end(), 0);
    SequenceSearch search(table, list, nullptr);
    const std::optional<SequenceTree> tree = search.Build();
    ASSERT_TRUE(tree);
    StoreLinks(SequenceFromTree(*tree, model.elements.size()), model);
    // The same check that failed above now has to find the root and links in the model itself, so
    // this covers storing them too.
    const SequenceCheck check = CheckStoredSequence(model, table);
    EXPECT_TRUE(check.valid) << check.first.Describe(polygons.size());
    EXPECT_EQ(check.reached, polygons.size());
}

}  // namespace
}  // namespace kvx
