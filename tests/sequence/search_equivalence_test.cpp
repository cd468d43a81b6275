// The core search against the plain one on random relation tables: the same
// trace, the same result and the same tree, whatever the core remembers.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <sstream>
#include <string>

#include "bench/plain_search.h"
#include "sequence/sequence_tree.h"

namespace kvx {
namespace {

RelationTable RandomTable(std::mt19937& rng, std::size_t n, int spanPercent) {
    RelationTable table(n);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> side(0, 3);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            table.at(i, j) =
                percent(rng) < spanPercent ? Relation::Spanning : static_cast<Relation>(side(rng));
        }
        // Mostly flat elements, as real models have.
        if (percent(rng) < 90) table.at(i, i) = Relation::CoplanarSame;
    }
    return table;
}

std::string Shape(const SequenceTreeNode* node) {
    if (node == nullptr) return "_";
    std::string s = "(";
    s += std::to_string(node->element);
    s += ' ';
    s += Shape(node->frontChild);
    s += ' ';
    s += Shape(node->backChild);
    s += ')';
    return s;
}

struct Variant {
    const char* name;
    SearchOptions options;
};

TEST(SearchEquivalence, SameTraceResultAndTreeAsThePlainSearch) {
    SearchOptions tinyBudget;
    tinyBudget.memoryBudget = 2048;  // most sub-lists are not kept and are searched again
    SearchOptions forgetful;
    forgetful.remember = false;
    const Variant variants[] = {
        {"remembering", {}}, {"tiny budget", tinyBudget}, {"forgetful", forgetful}};
    std::mt19937 rng(20261222);
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(round % 9);
        const RelationTable table = RandomTable(rng, n, round % 4 == 0 ? 5 : 20);
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        // Now and then the top-level list is not in ascending order.
        if (round % 5 == 0) std::shuffle(list.begin(), list.end(), rng);

        std::ostringstream plainTrace;
        bench::PlainSearch plain(table, &plainTrace);
        SequenceTreeNode* plainRoot = nullptr;
        const bool plainOk = plain.Build(list, plainRoot);
        failures += plainOk ? 0 : 1;

        for (const Variant& v : variants) {
            std::ostringstream coreTrace;
            bool ok = false;
            std::string shape;
            {
                TraceWriter trace(coreTrace);
                SequenceSearch search(table, list, &trace, v.options);
                SequenceTreeNode* root = nullptr;
                ok = search.Build(root);
                shape = Shape(root);
            }
            ASSERT_EQ(ok, plainOk) << v.name << ", round " << round;
            ASSERT_EQ(coreTrace.str(), plainTrace.str()) << v.name << ", round " << round;
            ASSERT_EQ(shape, Shape(plainRoot)) << v.name << ", round " << round;
        }
        // Without a trace the search may also drop sub-lists that cannot be ordered.
        SearchOptions pruning;
        pruning.pruneUnorderable = true;
        SequenceSearch quiet(table, list, nullptr, pruning);
        SequenceTreeNode* root = nullptr;
        ASSERT_EQ(quiet.Build(root), plainOk) << "pruning, round " << round;
        ASSERT_EQ(Shape(root), Shape(plainRoot)) << "pruning, round " << round;
    }
    // The tables must exercise both outcomes for the comparison to mean anything.
    EXPECT_GT(failures, 40);
    EXPECT_LT(failures, 360);
}

}  // namespace
}  // namespace kvx
