// The core of a list that cannot be ordered: the quick check, the reduction
// by the remembering search, and the promise that every member is needed.
#include <gtest/gtest.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/sequence/unorderable_core.h>

#include <numeric>
#include <random>

#include "testkit/plain_search.h"
#include "testkit/relation_tables.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

using namespace test;

SearchOptions Pruning() {
    SearchOptions options;
    options.pruneUnorderable = true;
    return options;
}

std::vector<std::int32_t> Elements(const UnorderableCore& core) {
    std::vector<std::int32_t> elements;
    for (const CoreMember& m : core.members) elements.push_back(m.element);
    return elements;
}

// Asked of the plain search, which shares nothing with the core finder.
bool Orderable(const RelationTable& table, const std::vector<std::int32_t>& list) {
    bench::PlainSearch plain(table, nullptr);
    return plain.Build(list).has_value();
}

// The promise of a reported core: it cannot be ordered, each member is cut
// by the plane of a member, and without any one member the rest can be.
void ExpectSmallest(const RelationTable& table, const UnorderableCore& core, const char* what) {
    const std::vector<std::int32_t> members = Elements(core);
    ASSERT_FALSE(members.empty()) << what;
    EXPECT_FALSE(Orderable(table, members)) << what;
    for (const CoreMember& m : core.members) {
        EXPECT_NE(std::find(members.begin(), members.end(), m.cutBy), members.end()) << what;
        EXPECT_EQ(table.at(static_cast<std::size_t>(m.element), static_cast<std::size_t>(m.cutBy)),
                  Relation::Spanning)
            << what << ", element " << m.element;
        std::vector<std::int32_t> rest;
        for (const std::int32_t e : members) {
            if (e != m.element) rest.push_back(e);
        }
        EXPECT_TRUE(Orderable(table, rest)) << what << ", without element " << m.element;
    }
}

TEST(UnorderableCore, NamesTheSmallestSetWithItsCutters) {
    const struct Case {
        const char* what;
        RelationTable table;
        std::vector<std::int32_t> core;
        std::vector<std::int32_t> cutBy;
        bool withoutSearch;
        const char* description;
    } cases[] = {
        {"an element that cuts its own plane",
         Table({{S, F, F}, {F, X, F}, {B, F, S}}),
         {1},
         {1},
         true,
         "element 1 cuts its own plane"},
        {"a crossing pair that nothing separates",
         Table({{S, F, F}, {F, S, X}, {F, X, S}}),
         {1, 2},
         {2, 1},
         true,
         "elements 1 and 2 cut each other's planes"},
        // 0 and 1 cross, separated by 2; 2 and 3 cross, separated by 0: no
        // member is admissible, and without 0 the pair 2, 3 is on its own.
        {"crossings whose separators are blocked",
         Table({{S, X, B, X}, {X, S, F, X}, {F, X, S, X}, {B, B, X, S}}),
         {2, 3},
         {3, 2},
         false,
         "elements 2 and 3 cut each other's planes"},
        // Each is cut by the next one's plane: any two can be ordered.
        {"three that cut each other in a ring",
         Table({{S, X, F}, {F, S, X}, {X, F, S}}),
         {0, 1, 2},
         {1, 2, 0},
         false,
         "these 3 elements cannot be ordered: 0 (cut by the plane of 1), 1 (cut by the plane of "
         "2), 2 (cut by the plane of 0)"},
        // 0 blocks separator 1 and is itself blocked by 2; without 1 the set
        // {0, 2, 3} still fails, but once 1 is gone 0 is no longer needed: a
        // single pass over the members would keep it.
        {"a member needed only until another is dropped",
         Table({{S, X, F, F}, {F, S, F, F}, {X, F, S, X}, {F, B, X, S}}),
         {2, 3},
         {3, 2},
         false,
         "elements 2 and 3 cut each other's planes"},
    };
    for (const Case& c : cases) {
        const std::vector<std::int32_t> list = AllElements(c.table.size);
        ASSERT_FALSE(Orderable(c.table, list)) << c.what;
        SequenceSearch search(c.table, list, nullptr, Pruning());
        UnorderableCore core;
        ASSERT_EQ(FindUnorderableCore(c.table, search, core), CoreSearch::Found) << c.what;
        EXPECT_EQ(Elements(core), c.core) << c.what;
        std::vector<std::int32_t> cutBy;
        for (const CoreMember& m : core.members) cutBy.push_back(m.cutBy);
        EXPECT_EQ(cutBy, c.cutBy) << c.what;
        EXPECT_EQ(core.withoutSearch, c.withoutSearch) << c.what;
        EXPECT_TRUE(core.reduced) << c.what;
        EXPECT_EQ(DescribeUnorderableCore(core), c.description) << c.what;
        ExpectSmallest(c.table, core, c.what);
    }
}

TEST(UnorderableCore, OrderableListsHaveNone) {
    const RelationTable table = Table({{S, F, F}, {B, S, F}, {B, B, S}});
    SequenceSearch search(table, AllElements(3), nullptr, Pruning());
    UnorderableCore core;
    EXPECT_EQ(FindUnorderableCore(table, search, core), CoreSearch::Orderable);
    EXPECT_TRUE(core.members.empty());
    // A crossing pair with a usable separator is not a quick answer either.
    const RelationTable separated = Table({{S, X, B}, {X, S, F}, {F, F, S}});
    EXPECT_TRUE(FindUnseparatedCrossing(separated, AllElements(3)).empty());
    SequenceSearch again(separated, AllElements(3), nullptr, Pruning());
    EXPECT_EQ(FindUnorderableCore(separated, again, core), CoreSearch::Orderable);
}

TEST(UnorderableCore, StoppedBeforeTheListIsKnownToFail) {
    // Five members that no rule fails at once: it takes attempts to know.
    const RelationTable slow = Table(
        {{S, B, B, B, F}, {B, S, X, B, X}, {B, B, S, X, F}, {B, X, F, S, F}, {F, B, B, F, S}});
    SearchOptions options = Pruning();
    options.maxSteps = 1;
    SequenceSearch search(slow, AllElements(5), nullptr, options);
    UnorderableCore core;
    EXPECT_EQ(FindUnorderableCore(slow, search, core), CoreSearch::Stopped);
    EXPECT_TRUE(core.members.empty());
}

TEST(UnorderableCore, RandomFailingTablesGiveSmallestCores) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> side(0, 3);
    int searched = 0;
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = 3 + static_cast<std::size_t>(round % 8);
        RelationTable table(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                table.at(i, j) =
                    percent(rng) < 15 ? Relation::Spanning : static_cast<Relation>(side(rng));
            }
            table.at(i, i) = Relation::CoplanarSame;
        }
        const std::vector<std::int32_t> list = AllElements(n);
        if (Orderable(table, list)) continue;
        // The core search must also work from a search that has already
        // failed the whole list, as kvx runs it.
        SequenceSearch search(table, list, nullptr, Pruning());
        ASSERT_FALSE(search.Build());
        UnorderableCore core;
        ASSERT_EQ(FindUnorderableCore(table, search, core), CoreSearch::Found);
        searched += core.withoutSearch ? 0 : 1;
        const std::string what = "round " + std::to_string(round);
        ExpectSmallest(table, core, what.c_str());
    }
    // Both ways of finding a core must have been taken often enough to count.
    EXPECT_GT(searched, 20);
}

TEST(UnorderableCore, ModelsWithCrossingQuadrilaterals) {
    // The quick check names the crossing pair without a search, wherever it lies.
    const struct {
        const char* what;
        writer::Model model;
        std::int32_t first, second;
    } cases[] = {{"two crossing quadrilaterals", writer::CrossingPair(), 0, 1},
                 {"a crossing pair in a ring of 36 tiles", writer::CrossingInShell(36), 38, 39}};
    for (const auto& c : cases) {
        ModelFile model;
        LoadError error;
        ASSERT_TRUE(model.LoadImage(writer::Encode(c.model), error)) << error.Describe();
        PolygonList polygons;
        BuildPolygonSet(model, polygons);
        const RelationTable table = BuildRelationTable(polygons);
        SequenceSearch search(table, AllElements(polygons.size()), nullptr, Pruning());
        UnorderableCore core;
        ASSERT_EQ(FindUnorderableCore(table, search, core), CoreSearch::Found) << c.what;
        ASSERT_EQ(core.members.size(), 2U) << c.what;
        EXPECT_EQ(core.members[0].element, c.first) << c.what;
        EXPECT_EQ(core.members[1].element, c.second) << c.what;
        EXPECT_EQ(core.members[0].cutBy, core.members[1].element) << c.what;
        EXPECT_EQ(core.members[1].cutBy, core.members[0].element) << c.what;
        EXPECT_TRUE(core.withoutSearch) << c.what;
        ExpectSmallest(table, core, c.what);
    }
}

}  // namespace
}  // namespace kvx
