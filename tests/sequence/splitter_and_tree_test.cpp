// Splitter choice, the traced tree search and the link table on relation
// tables given directly.
#include <gtest/gtest.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/sequence_tree.h>

#include <numeric>
#include <optional>
#include <random>
#include <sstream>

#include "testkit/model_builder.h"
#include "testkit/relation_tables.h"
#include "testkit/splitter_choice.h"

namespace kvx {
namespace {

using namespace test;

// Checks how one splitter is picked from a list, how the tree search tries choices and backtracks,
// and which links the finished tree leaves in a model. In a relation table the row is the element
// and the column is the plane it is held against, so a splitter is judged down its column.
// SearchAll runs one search and returns its tree and trace, and Links carries a tree through
// SequenceFromTree and StoreLinks into an encoded model. The last test limits the steps and tells
// a stopped search from a failed one.
TEST(ChooseSplitter, PicksTheMostEvenAdmissibleMember) {
    // With the whole list, column 0 reads S, B, F, F: S and F count on one side and B on the
    // other, 3 against 1, score 2. Column 2 reads B, B, S, O, 1 against 3, so O counts with B.
    // Column 3 holds an X and is out.
    const RelationTable table = Table({
        {S, F, B, B},
        {B, S, B, F},
        {F, F, S, X},
        {F, B, O, S},
    });
    // An exclusion only bars a member from being chosen; it still counts as an element to be
    // divided. That is why 3 fails with 0, 1 and 2 excluded: the X of element 2 still lies in its
    // column.
    const struct {
        const char* what;
        std::vector<std::int32_t> list, exclusion;
        std::int32_t expected;
    } cases[] = {
        {"empty list", {}, {}, -1},
        {"one flat element", {1}, {}, 1},
        {"most even wins", {1, 2}, {}, 2},                       // 1 scores 2, 2 scores 0
        {"ties go to the earlier member", {0, 1, 2, 3}, {}, 0},  // 0, 1, 2 all score 2
        {"tie order follows the list, not the index", {1, 0, 2, 3}, {}, 1},
        {"an excluded member is skipped", {0, 1, 2, 3}, {0}, 1},
        {"a spanned candidate is never chosen", {2, 3}, {}, 2},
        {"a spanning member last in the list disqualifies", {3, 0, 1, 2}, {0, 1, 2}, -1},
        {"all excluded or spanned", {2, 3}, {2}, -1},
        {"exclusions outside the list do nothing", {1, 2}, {0, 3}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseSplitter(table, c.list, c.exclusion), c.expected) << c.what;
    }
    // The candidate's own row is tested too, so an X on the diagonal rules out even a list of one.
    const RelationTable selfSpanning = Table({{X}});
    EXPECT_EQ(ChooseSplitter(selfSpanning, std::vector<std::int32_t>{0}, {}), -1);
}

TEST(RankSplitters, GivesWhatRepeatedChoicesGive) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> relation(0, 4);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(round % 12);
        RelationTable table(n);
        for (Relation& r : table.cells) r = static_cast<Relation>(relation(rng));
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        // Shuffled so that the order of the list and the order of the indices differ; ties must
        // follow the list.
        std::shuffle(list.begin(), list.end(), rng);
        std::vector<std::int32_t> exclusion;
        // Each choice joins the exclusion, so no member comes twice and the loop ends after at
        // most n choices. Members that are never admissible appear in neither result.
        for (std::int32_t s; (s = ChooseSplitter(table, list, exclusion)) != -1;)
            exclusion.push_back(s);
        EXPECT_EQ(RankSplitters(table, list), exclusion) << "round " << round;
    }
}

struct Outcome {
    std::optional<SequenceTree> tree;
    std::string trace;
};

// The tree outlives the search that found it.
Outcome SearchAll(const RelationTable& table) {
    std::vector<std::int32_t> list(table.size);
    std::iota(list.begin(), list.end(), 0);
    std::ostringstream out;
    TraceWriter trace(out);
    std::optional<SequenceTree> tree;
    {
        SequenceSearch search(table, list, &trace);
        tree = search.Build();
    }
    // The string is read in the return statement, before the writer is destroyed, so the buffered
    // tail has to be handed on here.
    trace.Drain();
    return {std::move(tree), out.str()};
}

// The links a model of n elements gets from a tree.
using Pairs = std::vector<std::pair<int, int>>;

Pairs Links(const SequenceTree& tree, std::size_t n, std::uint8_t& rootByte) {
    writer::Model m;
    m.AddNode(0, 0, 0);
    for (std::size_t k = 0; k < n; ++k) m.AddPolygon({0});
    // Start values that no worked example expects: a root or link that StoreLinks fails to write
    // shows up as 99 or 7. The second root byte, 0x5A, must survive.
    m.root = {99, 0x5A};
    m.links.assign(n, {7, 7});
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(writer::Encode(m), error));
    StoreLinks(SequenceFromTree(tree, model.elements.size()), model);
    rootByte = model.rootElement();
    EXPECT_EQ(model.image[model.root + 1], 0x5A);
    Pairs links;
    for (std::size_t i = 0; i < n; ++i)
        links.emplace_back(model.link(i).frontLink, model.link(i).backLink);
    return links;
}

// Each attempt writes its depth, an empty list or a finished node writes a plus, and a list with
// no splitter left a minus. In the last case 0 goes first (score 0 against 2 for 1), but leaves 2
// and 3 together behind it, each with an X in the other's column: "2.- ". The second "1." takes 1,
// which parts them into {0, 2} and {3}.
TEST(SequenceTree, WorkedExamples) {
    const struct {
        const char* what;
        RelationTable table;
        bool ok;
        std::string trace;
        std::uint8_t root;
        Pairs links;
    } cases[] = {
        {"no elements", Table({}), true, "+ ", NO_LINK, {}},
        {"one flat element", Table({{S}}), true, "1.+ + + ", 0, {{255, 255}}},
        {"one element that cuts its own plane", Table({{X}}), false, "1.- ", 0, {}},
        {"two back to back",
         Table({{S, B}, {B, S}}),
         true,
         "1.+ 2.+ + + + ",
         0,
         {{255, 1}, {255, 255}}},
        {"three that fail after backtracking",
         Table({{S, F, F}, {F, S, X}, {F, X, S}}),
         false,
         "1.2.- 1.- ",
         0,
         {}},
        {"four that succeed after backtracking",
         Table({{S, F, F, F}, {F, S, F, F}, {B, F, S, X}, {B, B, X, S}}),
         true,
         "1.2.+ + + 2.- 1.2.+ 3.+ + + + 2.+ + + + ",
         1,
         {{255, 2}, {0, 3}, {255, 255}, {255, 255}}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = SearchAll(c.table);
        EXPECT_EQ(outcome.tree.has_value(), c.ok) << c.what;
        EXPECT_EQ(outcome.trace, c.trace) << c.what;
        // A failed case has no tree to link, and a tree missing against expectation must not be
        // dereferenced.
        if (!c.ok || !outcome.tree) continue;
        EXPECT_EQ(outcome.tree->nodes.size(), c.table.size) << c.what;
        std::uint8_t rootByte = 0;
        EXPECT_EQ(Links(*outcome.tree, c.table.size, rootByte), c.links) << c.what;
        EXPECT_EQ(rootByte, c.root) << c.what;
    }
}

TEST(SequenceTree, TreeOfTheFourElementExample) {
    const RelationTable table = Table({{S, F, F, F}, {F, S, F, F}, {B, F, S, X}, {B, B, X, S}});
    const Outcome outcome = SearchAll(table);
    ASSERT_TRUE(outcome.tree);
    const SequenceTree& tree = *outcome.tree;
    ASSERT_FALSE(tree.empty());
    const SequenceTreeNode& top = tree.at(tree.root);
    EXPECT_EQ(top.element, 1);
    // A missing child is -1, so both children are asserted before they serve as indices.
    ASSERT_GE(top.front, 0);
    ASSERT_GE(top.back, 0);
    const SequenceTreeNode& front = tree.at(top.front);
    EXPECT_EQ(front.element, 0);
    EXPECT_EQ(tree.at(top.back).element, 3);
    EXPECT_EQ(front.front, -1);
    ASSERT_GE(front.back, 0);
    EXPECT_EQ(tree.at(front.back).element, 2);
    // The longest path is 1, then 0 in front of it, then 2 behind 0.
    EXPECT_EQ(TreeDepth(tree), 3);
}

TEST(SequenceTree, BoundedSearchStopsAndSaysSo) {
    // Eight faces of a closed solid around a pair that cut each other: the
    // search tries every order of the faces before it gives up.
    std::vector<std::vector<Relation>> rows(8, std::vector<Relation>(8, B));
    // Elements 0 to 5 can each split but take away only themselves, so 6 and 7 always stay
    // together and every order ends at that pair.
    for (std::size_t k = 0; k < 8; ++k) rows[k][k] = S;
    rows[6][7] = X;
    rows[7][6] = X;
    const RelationTable table = Table(rows);
    std::vector<std::int32_t> list(8);
    std::iota(list.begin(), list.end(), 0);
    SearchOptions bounded;
    bounded.maxSteps = 5;
    SequenceSearch search(table, list, nullptr, bounded);
    EXPECT_FALSE(search.Build());
    // Both searches return no tree; only this flag tells a spent step limit from a proven failure.
    EXPECT_TRUE(search.stats().stopped);
    EXPECT_LE(search.stats().attempts, 5U);
    // Unbounded, the same table fails for good.
    SequenceSearch full(table, list, nullptr);
    EXPECT_FALSE(full.Build());
    EXPECT_FALSE(full.stats().stopped);
}

}  // namespace
}  // namespace kvx
