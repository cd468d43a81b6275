// The core search against the plain one on random relation tables and on
// generated models: the same trace, the same result and the same tree,
// whatever the core remembers, keeps as text or has to search again.
#include <gtest/gtest.h>
#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/failure_rules.h>
#include <kvx/sequence/internal/plane_masks.h>
#include <kvx/sequence/internal/search_engine.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/sequence_tree.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "testkit/bench_models.h"
#include "testkit/plain_search.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

RelationTable RandomTable(std::mt19937& rng, std::size_t n, int spanPerMille) {
    RelationTable table(n);
    std::uniform_int_distribution<int> perMille(0, 999);
    std::uniform_int_distribution<int> side(0, 3);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            table.at(i, j) = perMille(rng) < spanPerMille ? Relation::Spanning
                                                          : static_cast<Relation>(side(rng));
        }
        // Mostly flat elements, as real models have.
        if (perMille(rng) < 900) table.at(i, i) = Relation::CoplanarSame;
    }
    return table;
}

struct Variant {
    const char* name;
    SearchOptions options;
};

// Every way the core may answer a sub-list: from a kept trace, attempt by
// attempt from memory, or by searching again what it could not keep.
std::vector<Variant> Variants() {
    SearchOptions noText;
    noText.flatTraceLimit = 0;
    SearchOptions shortText;
    shortText.flatTraceLimit = 24;  // only the traces of the smallest sub-lists
    SearchOptions tinyBudget;
    tinyBudget.memoryBudget = 2048;  // most sub-lists are not kept and are searched again
    SearchOptions smallBudget;
    smallBudget.memoryBudget = 6000;  // the budget runs out part of the way
    SearchOptions forgetful;
    forgetful.remember = false;
    return {
        {"remembering", {}},         {"no kept text", noText},      {"short kept text", shortText},
        {"tiny budget", tinyBudget}, {"small budget", smallBudget}, {"forgetful", forgetful}};
}

struct PlainResult {
    bool ok;
    std::string trace;
    std::string shape;
    std::uint64_t attempts;
    std::uint64_t calls;
};

PlainResult RunPlain(const RelationTable& table, const std::vector<std::int32_t>& list) {
    std::ostringstream trace;
    bench::PlainSearch plain(table, &trace);
    const std::optional<SequenceTree> tree = plain.Build(list);
    return {tree.has_value(), trace.str(), bench::TreeShape(tree), plain.attempts(), plain.calls()};
}

// What the paths of the core were taken, summed over many searches.
struct Coverage {
    std::uint64_t keptReplays = 0;
    std::uint64_t shiftedReplays = 0;
    int memoryFull = 0;
    std::uint64_t pruned = 0;
    std::uint64_t closedByReasons = 0;
    int quietMemoryFull = 0;
};

// Without a trace the search keeps only outcomes and rebuilds the tree
// from them, and may fail sub-lists that provably have no tree; the result
// and the tree must still be the plain search's, also when memory runs out
// and forgotten sub-lists are met again.
void ExpectQuietSearchKeepsTheTree(const RelationTable& table,
                                   const std::vector<std::int32_t>& list, const PlainResult& plain,
                                   const std::string& what, Coverage& coverage) {
    SearchOptions quiet;
    SearchOptions pruning;
    pruning.pruneUnorderable = true;
    SearchOptions tight = pruning;
    tight.memoryBudget = 2048;
    const struct {
        const char* name;
        SearchOptions options;
    } variants[] = {{"quiet", quiet}, {"pruning", pruning}, {"pruning, tight memory", tight}};
    for (const auto& v : variants) {
        SequenceSearch search(table, list, nullptr, v.options);
        const std::optional<SequenceTree> tree = search.Build();
        ASSERT_EQ(tree.has_value(), plain.ok) << v.name << what;
        ASSERT_EQ(bench::TreeShape(tree), plain.shape) << v.name << what;
        EXPECT_LE(search.stats().memoryBytes, v.options.memoryBudget) << v.name << what;
        coverage.pruned += search.stats().prunedSubLists;
        coverage.closedByReasons += search.stats().closedByReasons;
        coverage.quietMemoryFull += search.stats().memoryFull ? 1 : 0;
    }
}

// Runs every variant against the plain result. The remembering one then
// asks for the whole list again, which is answered from memory alone.
void ExpectSameAsPlain(const RelationTable& table, const std::vector<std::int32_t>& list,
                       const PlainResult& plain, const std::string& what, Coverage& coverage) {
    for (const Variant& v : Variants()) {
        std::ostringstream coreTrace;
        bool ok = false;
        std::string shape;
        std::string again;
        {
            TraceWriter trace(coreTrace);
            SequenceSearch search(table, list, &trace, v.options);
            const std::optional<SequenceTree> tree = search.Build();
            ok = tree.has_value();
            shape = bench::TreeShape(tree);
            // Tracing, the core counts what it answers from memory as the
            // plain search counts what it does.
            EXPECT_EQ(search.stats().attempts + search.stats().replayedAttempts, plain.attempts)
                << v.name << what;
            EXPECT_EQ(search.stats().calls, plain.calls) << v.name << what;
            const std::size_t first = coreTrace.str().size();
            if (v.options.remember) {
                const std::uint64_t searched = search.stats().attempts;
                const std::optional<SequenceTree> replayed = search.BuildSubset(search.FullSet());
                EXPECT_EQ(replayed.has_value(), ok) << v.name << what;
                EXPECT_EQ(bench::TreeShape(replayed), shape) << v.name << what;
                if (v.options.memoryBudget == SearchOptions{}.memoryBudget) {
                    EXPECT_EQ(search.stats().attempts, searched) << v.name << what;
                }
                again = coreTrace.str().substr(first);
            }
            const SearchStats& stats = search.stats();
            EXPECT_LE(stats.memoryBytes, v.options.memoryBudget) << v.name << what;
            coverage.keptReplays += search.replayStats().flatReplays;
            coverage.shiftedReplays += search.replayStats().shiftedReplays;
            coverage.memoryFull += stats.memoryFull ? 1 : 0;
        }
        const std::string all = coreTrace.str();
        ASSERT_EQ(ok, plain.ok) << v.name << what;
        ASSERT_EQ(all.substr(0, all.size() - again.size()), plain.trace) << v.name << what;
        if (v.options.remember) {
            ASSERT_EQ(again, plain.trace) << v.name << ", again" << what;
        }
        ASSERT_EQ(shape, plain.shape) << v.name << what;
    }
}

TEST(SearchEquivalence, SameTraceResultAndTreeAsThePlainSearch) {
    std::mt19937 rng(20261222);
    int failures = 0;
    Coverage coverage;
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(round % 9);
        const RelationTable table = RandomTable(rng, n, round % 4 == 0 ? 50 : 200);
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        // Now and then the top-level list is not in ascending order.
        if (round % 5 == 0) std::shuffle(list.begin(), list.end(), rng);

        const PlainResult plain = RunPlain(table, list);
        failures += plain.ok ? 0 : 1;
        ExpectSameAsPlain(table, list, plain, ", round " + std::to_string(round), coverage);
        ExpectQuietSearchKeepsTheTree(table, list, plain, ", round " + std::to_string(round),
                                      coverage);
        if (HasFatalFailure()) return;
    }
    // The tables must exercise both outcomes and every way of answering
    // from memory for the comparison to mean anything.
    EXPECT_GT(failures, 40);
    EXPECT_LT(failures, 360);
    EXPECT_GT(coverage.keptReplays, 0U);
    EXPECT_GT(coverage.shiftedReplays, 0U);
    EXPECT_GT(coverage.memoryFull, 0);
    EXPECT_GT(coverage.pruned, 0U);
}

// What replays of kept traces were made, and how far they were shifted.
struct ReplayCoverage {
    std::uint64_t deeper = 0;                // replayed deeper than they were kept
    std::uint64_t shallower = 0;             // replayed shallower than they were kept
    std::uint64_t deeperChangingDigits = 0;  // their first depth from 9 or less to 10 or more
    std::uint64_t shallowerChangingDigits = 0;
    std::int32_t deepest = 0;
};

// Each sub-list of the plain tree (a node's subtree) is one the search met
// at that node's depth. Asked for alone after the whole list, its kept
// trace is replayed at depth 1, shallower than it was kept; asked for alone
// before the whole list, it is met again at its depth and replayed deeper.
// Both must print what the plain search prints for each list.
void ExpectReplaysAtEveryDepth(const RelationTable& table, const std::vector<std::int32_t>& list,
                               const std::string& what, ReplayCoverage& coverage) {
    const PlainResult whole = RunPlain(table, list);
    bench::PlainSearch plain(table, nullptr);
    const std::optional<SequenceTree> tree = plain.Build(list);
    ASSERT_TRUE(tree.has_value()) << what;
    std::vector<std::size_t> positionOf(table.size);
    for (std::size_t k = 0; k < list.size(); ++k) positionOf[static_cast<std::size_t>(list[k])] = k;
    // One sub-list for each depth of the tree: the first node met there.
    struct SubList {
        int depth;
        ElementSet positions;
        std::vector<std::int32_t> list;
    };
    std::vector<SubList> subLists;
    const std::function<void(std::int32_t, int, ElementSet&)> collect =
        [&](std::int32_t node, int depth, ElementSet& into) {
            if (node < 0) return;
            const SequenceTreeNode& n = tree->at(node);
            ElementSet below{};
            Add(below, positionOf[static_cast<std::size_t>(n.element)]);
            collect(n.front, depth + 1, below);
            collect(n.back, depth + 1, below);
            for (std::size_t w = 0; w < into.size(); ++w) into[w] |= below[w];
            if (depth < 2 || std::any_of(subLists.begin(), subLists.end(),
                                         [depth](const SubList& s) { return s.depth == depth; })) {
                return;
            }
            SubList s{depth, below, {}};
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (Has(below, k)) s.list.push_back(list[k]);
            }
            subLists.push_back(std::move(s));
        };
    ElementSet all{};
    collect(tree->root, 1, all);
    // With the whole budget every shifted trace is kept as a copy for its
    // depth; with small ones there is room for some copies or none, and
    // the kept trace is shifted as it is written.
    SearchOptions full;
    SearchOptions some;
    some.memoryBudget = std::size_t{1} << 14;
    SearchOptions little;
    little.memoryBudget = std::size_t{1} << 12;
    for (const SubList& s : subLists) {
        const PlainResult alone = RunPlain(table, s.list);
        for (const SearchOptions& options : {full, some, little}) {
            const std::string at = what + ", the sub-list at depth " + std::to_string(s.depth) +
                                   ", budget " + std::to_string(options.memoryBudget);
            for (const bool first : {false, true}) {
                std::ostringstream out;
                std::string wholeTrace;
                std::string subTrace;
                ReplayStats before;
                ReplayStats after;
                {
                    TraceWriter trace(out);
                    SequenceSearch search(table, list, &trace, options);
                    const auto run = [&](bool sub) {
                        const std::size_t from = (trace.Drain(), out.str().size());
                        const std::optional<SequenceTree> t =
                            sub ? search.BuildSubset(s.positions) : search.Build();
                        trace.Drain();
                        EXPECT_EQ(bench::TreeShape(t), sub ? alone.shape : whole.shape) << at;
                        (sub ? subTrace : wholeTrace) = out.str().substr(from);
                    };
                    run(first);
                    before = search.replayStats();
                    run(!first);
                    after = search.replayStats();
                }
                EXPECT_EQ(wholeTrace, whole.trace) << at << (first ? ", asked for second" : "");
                EXPECT_EQ(subTrace, alone.trace) << at << (first ? ", asked for first" : "");
                const std::uint64_t shifted = after.shiftedReplays - before.shiftedReplays;
                const std::uint64_t digits =
                    after.shiftedReplaysChangingDigits - before.shiftedReplaysChangingDigits;
                (first ? coverage.deeper : coverage.shallower) += shifted;
                (first ? coverage.deeperChangingDigits : coverage.shallowerChangingDigits) +=
                    digits;
                coverage.deepest = std::max(coverage.deepest, after.deepestShiftedReplay);
            }
        }
    }
}

// n elements each of whose planes has all the others on one side (chosen
// at random), so that each split takes one element off and the tree is n
// deep; now and then an element's plane is cut by another, which must go
// first.
RelationTable DeepChain(std::mt19937& rng, std::size_t n, int cutPerMille) {
    RelationTable table(n);
    std::uniform_int_distribution<int> perMille(0, 999);
    for (std::size_t j = 0; j < n; ++j) {
        const Relation side = rng() % 2 == 0 ? Relation::Front : Relation::Back;
        for (std::size_t i = 0; i < n; ++i) {
            table.at(i, j) = i == j                                 ? Relation::CoplanarSame
                             : perMille(rng) < cutPerMille && i > j ? Relation::Spanning
                                                                    : side;
        }
    }
    return table;
}

TEST(SearchEquivalence, KeptTracesReplayedAtEveryDepth) {
    ReplayCoverage coverage;
    std::mt19937 rng(20270104);
    for (int round = 0; round < 12; ++round) {
        const std::size_t n = 12 + static_cast<std::size_t>(round) * 2;
        const RelationTable table = DeepChain(rng, n, round % 3 == 0 ? 0 : 30);
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        if (round % 2 == 1) std::shuffle(list.begin(), list.end(), rng);
        ExpectReplaysAtEveryDepth(table, list, "chain of " + std::to_string(n), coverage);
        if (HasFatalFailure()) return;
    }
    // Hand-made tables: moved both ways across the one- to two-digit
    // boundary, and replayed well past depth 10.
    EXPECT_GT(coverage.deeperChangingDigits, 0U);
    EXPECT_GT(coverage.shallowerChangingDigits, 0U);
    EXPECT_GE(coverage.deepest, 30);

    ReplayCoverage models;
    const struct {
        const char* name;
        writer::Model model;
    } generated[] = {
        {"ship", writer::Ship()},
        {"house", writer::House()},
        {"separated in 12", writer::SeparatedInShell(12)},
        {"late separator 6", bench::LateSeparator(6)},
        {"blocked separators with a rescue 4", bench::BlockedSeparatorsRescued(4)},
    };
    for (const auto& m : generated) {
        bench::PreparedModel prepared;
        ASSERT_TRUE(bench::Prepare(writer::Encode(m.model), prepared)) << m.name;
        ExpectReplaysAtEveryDepth(prepared.table, prepared.list, m.name, models);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(models.deeperChangingDigits, 0U);
    EXPECT_GT(models.shallowerChangingDigits, 0U);
    EXPECT_GE(models.deepest, 15);
}

TEST(SearchEquivalence, PruningOnLargerTables) {
    // Ten to fourteen members with few cut planes: sub-lists that fail deep
    // down, which the rules must fail without touching the tree found.
    std::mt19937 rng(31337);
    Coverage coverage;
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = 10 + static_cast<std::size_t>(round % 5);
        const RelationTable table = RandomTable(rng, n, 40 + 25 * (round % 6));
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        const PlainResult plain = RunPlain(table, list);
        failures += plain.ok ? 0 : 1;
        ExpectQuietSearchKeepsTheTree(table, list, plain, ", round " + std::to_string(round),
                                      coverage);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(failures, 30);
    EXPECT_LT(failures, 270);
    EXPECT_GT(coverage.pruned, 0U);
    EXPECT_GT(coverage.quietMemoryFull, 0);
}

TEST(SearchEquivalence, LearnedReasonsCloseOnlySubListsWithoutATree) {
    // One quiet search asked for every sub-list of a random table in turn,
    // so that what it learns from some closes many others: each answer
    // must be the plain search's.
    std::mt19937 rng(20270104);
    std::uint64_t closed = 0;
    for (int round = 0; round < 24; ++round) {
        const std::size_t n = 9 + static_cast<std::size_t>(round % 3);
        const RelationTable table = RandomTable(rng, n, 100 + 40 * (round % 6));
        std::vector<std::int32_t> list(n);
        std::iota(list.begin(), list.end(), 0);
        std::vector<std::uint32_t> subsets(std::size_t{1} << n);
        std::iota(subsets.begin(), subsets.end(), 0U);
        std::shuffle(subsets.begin(), subsets.end(), rng);
        SearchOptions options;
        options.pruneUnorderable = true;
        SequenceSearch search(table, list, nullptr, options);
        for (const std::uint32_t members : subsets) {
            ElementSet positions{};
            std::vector<std::int32_t> sub;
            for (std::size_t k = 0; k < n; ++k) {
                if ((members >> k & 1U) == 0) continue;
                Add(positions, k);
                sub.push_back(list[k]);
            }
            bench::PlainSearch plain(table, nullptr);
            const std::string shape = bench::TreeShape(plain.Build(sub));
            ASSERT_EQ(bench::TreeShape(search.BuildSubset(positions)), shape)
                << "round " << round << ", members " << members;
        }
        closed += search.stats().closedByReasons;
    }
    EXPECT_GT(closed, 1000U);
}

// A random table with 0 and 1 cutting each other's planes, and each of the
// members 2 .. separators + 1 separating them and having its plane cut by
// the next member, whose plane 0 or 1 cuts: the separators are out of
// reach unless some random plane parts one from its blocker and can itself
// be made admissible (which takes longer chains of planes where more of
// them are cut).
RelationTable PlantedLocks(std::mt19937& rng, std::size_t n, std::size_t separators,
                           int spanPerMille) {
    RelationTable table = RandomTable(rng, n, spanPerMille);
    table.at(0, 1) = Relation::Spanning;
    table.at(1, 0) = Relation::Spanning;
    for (std::size_t k = 0; k < separators; ++k) {
        const std::size_t p = 2 + 2 * k;
        const std::size_t t = p + 1;
        table.at(0, p) = Relation::Front;
        table.at(1, p) = Relation::Back;
        table.at(t, p) = Relation::Spanning;
        table.at(rng() % 2, t) = Relation::Spanning;
        table.at(p, t) = Relation::Front;
    }
    return table;
}

TEST(SearchEquivalence, SeparatorsOutOfReachAreFailedOnlyWithoutATree) {
    // The rule alone on every sub-list holding the crossing pair, against
    // the plain search; then the search that uses it, on the whole list.
    std::mt19937 rng(20261225);
    int applied = 0;
    int notApplied = 0;
    Coverage coverage;
    for (int round = 0; round < 300; ++round) {
        const std::size_t separators = 1 + static_cast<std::size_t>(round % 3);
        const std::size_t n = 2 + 2 * separators + static_cast<std::size_t>(round % 4);
        const RelationTable table = PlantedLocks(rng, n, separators, round < 150 ? 60 : 250);
        const std::vector<std::int32_t> all = [n] {
            std::vector<std::int32_t> list(n);
            std::iota(list.begin(), list.end(), 0);
            return list;
        }();
        const Crossings crossings = FindCrossings(table, all);
        ASSERT_FALSE(crossings.pairs.empty());
        const CrossingPair& pair = crossings.pairs[0];
        ASSERT_EQ(pair.a, 0U);
        ASSERT_EQ(pair.b, 1U);
        const PlaneMasks masks(table, all);
        for (std::uint32_t rest = 0; rest < (1U << (n - 2)); ++rest) {
            ElementSet s{};
            std::vector<std::int32_t> list = {0, 1};
            Add(s, 0);
            Add(s, 1);
            for (std::size_t m = 2; m < n; ++m) {
                if ((rest >> (m - 2) & 1U) == 0) continue;
                Add(s, m);
                list.push_back(static_cast<std::int32_t>(m));
            }
            if (!SeparatorsOutOfReach<4>(masks, s, pair)) {
                ++notApplied;
                continue;
            }
            ++applied;
            bench::PlainSearch plain(table, nullptr);
            ASSERT_FALSE(plain.Build(list).has_value())
                << "round " << round << ", members " << rest << ": failed, but has a tree";
        }
        const PlainResult plain = RunPlain(table, all);
        ExpectQuietSearchKeepsTheTree(table, all, plain, ", round " + std::to_string(round),
                                      coverage);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(applied, 1000);
    EXPECT_GT(notApplied, 1000);
    EXPECT_GT(coverage.pruned, 0U);
}

TEST(SearchEquivalence, ListsOfMoreThanOneWord) {
    // 65 to 256 members fill two to four words of the sets; few spanned
    // pairs keep the plain search short.
    std::mt19937 rng(7001);
    Coverage coverage;
    for (const std::size_t n : {64U, 65U, 128U, 129U, 200U, 256U}) {
        for (int round = 0; round < 3; ++round) {
            const RelationTable table = RandomTable(rng, n, round == 0 ? 0 : 1);
            std::vector<std::int32_t> list(n);
            std::iota(list.begin(), list.end(), 0);
            if (round == 2) std::shuffle(list.begin(), list.end(), rng);
            const PlainResult plain = RunPlain(table, list);
            ExpectSameAsPlain(table, list, plain,
                              ", " + std::to_string(n) + " members, round " + std::to_string(round),
                              coverage);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(SearchEquivalence, GeneratedModelsThatBacktrack) {
    // The benchmarks' heavy models, small enough here.
    struct Model {
        std::string name;
        writer::Model model;
    };
    std::vector<Model> models;
    for (int k = 3; k <= 7; ++k) {
        models.push_back({"crossing in " + std::to_string(k), writer::CrossingInShell(k)});
        models.push_back({"separated in " + std::to_string(k), writer::SeparatedInShell(k)});
    }
    for (int k = 4; k <= 6; ++k) {
        models.push_back({"late separator " + std::to_string(k), bench::LateSeparator(k)});
    }
    for (int k = 0; k <= 4; ++k) {
        models.push_back({"blocked crossings " + std::to_string(k), bench::BlockedCrossings(k)});
    }
    // Two copies: each ring face shares its plane with the other copy's,
    // so neither is free alone, only the two together.
    for (int k = 0; k <= 3; ++k) {
        models.push_back({"two blocked stacks " + std::to_string(k), bench::BlockedStack(k, 2)});
    }
    // Blocked separators with one rescue: every sub-list without the rescue
    // fails, most of them at once by the locked separators.
    for (int k = 2; k <= 6; ++k) {
        models.push_back({"blocked separators with a rescue " + std::to_string(k),
                          bench::BlockedSeparatorsRescued(k)});
    }
    Coverage coverage;
    int successes = 0;
    for (const Model& m : models) {
        bench::PreparedModel prepared;
        ASSERT_TRUE(bench::Prepare(writer::Encode(m.model), prepared)) << m.name;
        const PlainResult plain = RunPlain(prepared.table, prepared.list);
        successes += plain.ok ? 1 : 0;
        ExpectSameAsPlain(prepared.table, prepared.list, plain, ", " + m.name, coverage);
        ExpectQuietSearchKeepsTheTree(prepared.table, prepared.list, plain, ", " + m.name,
                                      coverage);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(successes, 0);
    EXPECT_GT(coverage.keptReplays, 0U);
    EXPECT_GT(coverage.pruned, 0U);
}

TEST(SearchEquivalence, RescuedSeparatorsGiveThePlainSearchsFile) {
    // The model kvx writes, with the failure rules, against the plain
    // search's: the rescue (the last element) is the root, tried last at the
    // top once every stored plane has failed there.
    for (int k = 2; k <= 6; ++k) {
        SCOPED_TRACE("pairs " + std::to_string(k));
        bench::PreparedModel prepared;
        ASSERT_TRUE(bench::Prepare(writer::Encode(bench::BlockedSeparatorsRescued(k)), prepared));
        bench::PlainSearch plain(prepared.table, nullptr);
        const std::optional<SequenceTree> tree = plain.Build(prepared.list);
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(tree->at(tree->root).element,
                  static_cast<std::int32_t>(prepared.list.size()) - 1);
        SequencingOptions options;
        options.pruneUnorderable = true;
        const ModelSequencing ours = SequenceModel(prepared.model, options);
        ASSERT_EQ(ours.outcome, SequencingOutcome::Found);
        EXPECT_EQ(bench::TreeShape(ours.tree), bench::TreeShape(*tree));
        EXPECT_GT(ours.stats.prunedSubLists, 0U);
        ModelFile theirs = prepared.model;
        StoreLinks(SequenceFromTree(*tree, theirs.elements.size()), theirs);
        ModelFile mine = prepared.model;
        StoreLinks(ours.links, mine);
        EXPECT_EQ(mine.Encode(), theirs.Encode());
    }
}

// The puzzles of the hostile family, small enough for the plain search:
// implication chains on a crossing pair and on a cycle of three, each
// unsatisfiable with a rescue tried last at the top and without, and
// satisfiable. Most of their sub-lists fail for reasons learned from
// others, and none of those may have a tree.
TEST(SearchEquivalence, PuzzlesGiveThePlainSearchsTreeAndFile) {
    Coverage coverage;
    int trees = 0;
    for (const bool cycle : {false, true}) {
        for (int k = 2; k <= 6; ++k) {
            const struct {
                const char* name;
                bool satisfiable;
                bool rescued;
            } kinds[] = {{"rescued", false, true},
                         {"unsatisfiable", false, false},
                         {"satisfiable", true, true}};
            for (const auto& kind : kinds) {
                const std::string what = std::string(", ") + (cycle ? "cycle" : "pair") + " " +
                                         kind.name + " chain of " + std::to_string(k);
                bench::PreparedModel prepared;
                ASSERT_TRUE(bench::Prepare(writer::Encode(bench::ImplicationChain(
                                               k, kind.satisfiable, kind.rescued, cycle)),
                                           prepared))
                    << what;
                const PlainResult plain = RunPlain(prepared.table, prepared.list);
                ASSERT_EQ(plain.ok, kind.satisfiable || kind.rescued) << what;
                trees += plain.ok ? 1 : 0;
                ExpectQuietSearchKeepsTheTree(prepared.table, prepared.list, plain, what, coverage);
                ExpectSameAsPlain(prepared.table, prepared.list, plain, what, coverage);
                // And kvx's file, byte for byte.
                SequencingOptions options;
                options.pruneUnorderable = true;
                const ModelSequencing ours = SequenceModel(prepared.model, options);
                ASSERT_EQ(ours.outcome == SequencingOutcome::Found, plain.ok) << what;
                if (plain.ok) {
                    bench::PlainSearch again(prepared.table, nullptr);
                    ModelFile theirs = prepared.model;
                    StoreLinks(
                        SequenceFromTree(*again.Build(prepared.list), theirs.elements.size()),
                        theirs);
                    ModelFile mine = prepared.model;
                    StoreLinks(ours.links, mine);
                    EXPECT_EQ(mine.Encode(), theirs.Encode()) << what;
                }
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_GT(trees, 0);
    EXPECT_GT(coverage.closedByReasons, 100U);
}

TEST(SearchEquivalence, PuzzlesOfTwentyVariablesAreDecidedInFewSteps) {
    // The plain search and the rules without learned reasons take billions
    // of attempts on these; the bound is some ten times what they take.
    struct Puzzle {
        std::string name;
        writer::Model model;
        bool hasTree;
    };
    const Puzzle puzzles[] = {
        {"rescued chain", bench::ImplicationChain(20, false, true), true},
        {"unsatisfiable chain", bench::ImplicationChain(20, false, false), false},
        {"satisfiable chain", bench::ImplicationChain(20, true, true), true},
        {"rescued chain on a cycle", bench::ImplicationChain(20, false, true, true), true},
        {"unsatisfiable chain on a cycle", bench::ImplicationChain(20, false, false, true), false},
        {"padded chain on a cycle", bench::ImplicationChain(20, false, true, true, 189), true},
    };
    // Also with a budget that holds a third of what they remember or less:
    // the reasons learned past it must still be kept.
    const std::size_t budgets[] = {SearchOptions{}.memoryBudget, std::size_t{300} << 10};
    for (const Puzzle& p : puzzles) {
        bench::PreparedModel prepared;
        ASSERT_TRUE(bench::Prepare(writer::Encode(p.model), prepared)) << p.name;
        for (const std::size_t budget : budgets) {
            SCOPED_TRACE(budget);
            SearchOptions options;
            options.pruneUnorderable = true;
            options.maxSteps = 300000;
            options.memoryBudget = budget;
            SequenceSearch search(prepared.table, prepared.list, nullptr, options);
            EXPECT_EQ(search.Build().has_value(), p.hasTree) << p.name;
            EXPECT_FALSE(search.stats().stopped) << p.name;
            EXPECT_GT(search.stats().closedByReasons, 0U) << p.name;
        }
    }
}

TEST(SearchEquivalence, HostileModelsAreDecidedInFewSteps) {
    // Built so that a search without the failure rules tries every order of
    // the ring: each rule missing leaves one of them to an astronomical
    // search, which the bound stops.
    struct Model {
        std::string name;
        writer::Model model;
    };
    const Model models[] = {
        {"blocked crossings 120", bench::BlockedCrossings(120)},
        {"two blocked stacks of 24", bench::BlockedStack(24, 2)},
        {"six blocked stacks of 6", bench::BlockedStack(6, 6)},
        {"crossing in 36", writer::CrossingInShell(36)},
    };
    for (const Model& m : models) {
        bench::PreparedModel prepared;
        ASSERT_TRUE(bench::Prepare(writer::Encode(m.model), prepared)) << m.name;
        SearchOptions options;
        options.pruneUnorderable = true;
        options.maxSteps = 10000;
        SequenceSearch search(prepared.table, prepared.list, nullptr, options);
        EXPECT_FALSE(search.Build().has_value()) << m.name;
        EXPECT_FALSE(search.stats().stopped) << m.name;
    }
}

// Runs the search on a late-separator model with the given options and
// returns its trace; the full trace is what the unbounded search prints.
std::string TraceOf(const bench::PreparedModel& prepared, const SearchOptions& options,
                    SearchStats& stats, ReplayStats* replay = nullptr) {
    std::ostringstream out;
    {
        TraceWriter trace(out);
        SequenceSearch search(prepared.table, prepared.list, &trace, options);
        search.Build();
        stats = search.stats();
        if (replay != nullptr) *replay = search.replayStats();
    }
    return out.str();
}

TEST(SearchEquivalence, ABoundStopsAtItsStepEvenInsideAKeptTrace) {
    bench::PreparedModel prepared;
    ASSERT_TRUE(bench::Prepare(writer::Encode(bench::LateSeparator(7)), prepared));
    SearchStats full;
    ReplayStats replay;
    const std::string whole = TraceOf(prepared, {}, full, &replay);
    const std::uint64_t steps = full.attempts + full.replayedAttempts;
    ASSERT_GT(replay.flatReplays, 100U);
    for (const std::uint64_t bound :
         {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{4097}, steps / 2, steps - 1}) {
        SearchOptions bounded;
        bounded.maxSteps = bound;
        SearchStats stats;
        const std::string part = TraceOf(prepared, bounded, stats);
        EXPECT_TRUE(stats.stopped) << bound;
        EXPECT_EQ(stats.attempts + stats.replayedAttempts, bound);
        // What was written is the start of the whole trace, ending with the
        // depth of the attempt the bound fell on.
        EXPECT_EQ(whole.compare(0, part.size(), part), 0) << bound;
        EXPECT_EQ(part.back(), '.') << bound;
    }
    SearchOptions enough;
    enough.maxSteps = steps + 1;
    SearchStats stats;
    EXPECT_EQ(TraceOf(prepared, enough, stats), whole);
    EXPECT_FALSE(stats.stopped);
}

TEST(SearchEquivalence, AskedToStopWhileReplayingKeptTraces) {
    bench::PreparedModel prepared;
    ASSERT_TRUE(bench::Prepare(writer::Encode(bench::LateSeparator(7)), prepared));
    SearchStats full;
    const std::string whole = TraceOf(prepared, {}, full);
    int asked = 0;
    SearchOptions stopping;
    stopping.shouldStop = [&asked](const SearchStats&) { return ++asked == 3; };
    SearchStats stats;
    const std::string part = TraceOf(prepared, stopping, stats);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(stats.stopped);
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ(whole.compare(0, part.size(), part), 0);
    // Asked about every 4096 steps, kept traces or not.
    const std::uint64_t steps = stats.attempts + stats.replayedAttempts;
    EXPECT_GE(steps, 2U * 4096U);
    EXPECT_LT(steps, 3U * 4096U + 4096U);
}

}  // namespace
}  // namespace kvx
