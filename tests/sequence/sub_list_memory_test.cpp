// What a search without a trace remembers: every answer kept is the one
// given, at every width of key, across many bucket splits; the budget is
// never passed, growth included; once it is spent, a new sub-list still
// gets in, and what gives way is mostly smaller or took less work;
// nothing kept is ever answered wrongly.
#include <gtest/gtest.h>
#include <kvx/sequence/internal/sub_list_memory.h>

#include <random>
#include <set>
#include <vector>

namespace kvx {
namespace {

struct Kept {
    ElementSet key;
    bool success;
    std::size_t splitter;
};

// count distinct keys of `members` random positions among the first
// W * 64, each with a random answer.
template <std::size_t W>
std::vector<Kept> RandomKeys(std::mt19937_64& rng, std::size_t count, int members) {
    std::set<ElementSet> seen;
    std::vector<Kept> keys;
    while (keys.size() < count) {
        ElementSet key{};
        for (int m = 0; m < members; ++m) Add(key, rng() % (W * 64));
        if (!seen.insert(key).second) continue;
        const bool success = rng() % 2 == 0;
        keys.push_back({key, success, success ? static_cast<std::size_t>(rng() % (W * 64)) : 0});
    }
    return keys;
}

template <std::size_t W>
void ExpectKept(const SubListMemory& memory, const Kept& k) {
    const SubListMemory::Answer a = memory.Find<W>(k.key, HashOf<W>(k.key));
    ASSERT_TRUE(a.known);
    EXPECT_EQ(a.success, k.success);
    if (k.success) {
        EXPECT_EQ(a.splitter, k.splitter);
    }
}

// Unknown, or the answer that was given.
template <std::size_t W>
void ExpectNotWrong(const SubListMemory& memory, const Kept& k) {
    const SubListMemory::Answer a = memory.Find<W>(k.key, HashOf<W>(k.key));
    if (!a.known) return;
    EXPECT_EQ(a.success, k.success);
    if (k.success) {
        EXPECT_EQ(a.splitter, k.splitter);
    }
}

template <std::size_t W>
void KeepsEveryAnswerWithRoom() {
    std::mt19937_64 rng(W);
    const std::vector<Kept> keys = RandomKeys<W>(rng, 50000, 12);
    SubListMemory memory(W, std::size_t{256} << 20);
    std::size_t failures = 0;
    for (const Kept& k : keys) {
        ASSERT_FALSE(memory.Find<W>(k.key, HashOf<W>(k.key)).known);
        memory.Insert<W>(k.key, HashOf<W>(k.key), k.success, k.splitter);
        failures += k.success ? 0 : 1;
    }
    EXPECT_EQ(memory.Count(), keys.size());
    EXPECT_EQ(memory.Failures(), failures);
    EXPECT_FALSE(memory.Full());
    for (const Kept& k : keys) {
        ExpectKept<W>(memory, k);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(SubListMemory, KeepsEveryAnswerWithRoom) {
    KeepsEveryAnswerWithRoom<1>();
    KeepsEveryAnswerWithRoom<2>();
    KeepsEveryAnswerWithRoom<3>();
    KeepsEveryAnswerWithRoom<4>();
}

template <std::size_t W>
void HoldsItsBudget(std::size_t budget) {
    std::mt19937_64 rng(budget + W);
    SubListMemory memory(W, budget);
    const std::vector<Kept> small = RandomKeys<W>(rng, 40000, 3);
    for (const Kept& k : small) {
        memory.Insert<W>(k.key, HashOf<W>(k.key), k.success, k.splitter);
        ASSERT_LE(memory.Bytes(), budget);
    }
    ASSERT_TRUE(memory.Full());
    const std::size_t kept = memory.Count();
    // Larger sub-lists take the place of smaller ones, the count unchanged.
    // As many as a quarter of what is kept, so that there is room to push out.
    const std::vector<Kept> large = RandomKeys<W>(rng, kept / 4, 30);
    for (const Kept& k : large) memory.Insert<W>(k.key, HashOf<W>(k.key), k.success, k.splitter);
    EXPECT_EQ(memory.Count(), kept);
    EXPECT_LE(memory.Bytes(), budget);
    std::size_t largeFound = 0;
    for (const Kept& k : large) {
        largeFound += memory.Find<W>(k.key, HashOf<W>(k.key)).known ? 1 : 0;
        ExpectNotWrong<W>(memory, k);
    }
    EXPECT_GE(largeFound * 2, large.size());
    std::size_t smallFound = 0;
    for (const Kept& k : small) {
        smallFound += memory.Find<W>(k.key, HashOf<W>(k.key)).known ? 1 : 0;
        ExpectNotWrong<W>(memory, k);
    }
    EXPECT_EQ(smallFound + largeFound, kept);
    // The latest still gets in, as a search meets again mostly what it
    // decided lately; what gives way is the smaller, not the larger.
    const std::vector<Kept> again = RandomKeys<W>(rng, 2000, 2);
    std::size_t againIn = 0;
    for (const Kept& k : again) {
        memory.Insert<W>(k.key, HashOf<W>(k.key), k.success, k.splitter);
        againIn += memory.Find<W>(k.key, HashOf<W>(k.key)).known ? 1 : 0;
    }
    // With no bucket at all nothing gets in.
    EXPECT_GE(againIn * 4, kept == 0 ? 0 : again.size() * 3);
    std::size_t largeStill = 0;
    for (const Kept& k : large) largeStill += memory.Find<W>(k.key, HashOf<W>(k.key)).known ? 1 : 0;
    EXPECT_GE(largeStill * 4, largeFound * 3);
}

TEST(SubListMemory, HoldsItsBudgetAndKeepsTheLargerSubLists) {
    // Too small for one bucket, one bucket and a little, and many buckets.
    for (const std::size_t budget : {std::size_t{1000}, std::size_t{6000}, std::size_t{200000}}) {
        SCOPED_TRACE(budget);
        HoldsItsBudget<1>(budget);
        HoldsItsBudget<4>(budget);
    }
}

TEST(SubListMemory, AFullMemoryKeepsWhatTookTheMostWork) {
    // Small sub-lists that took long to decide push out larger ones that
    // took little, and a failure's reason comes back with it.
    std::mt19937_64 rng(31);
    SubListMemory memory(2, 40000);
    const std::vector<Kept> cheap = RandomKeys<2>(rng, 8000, 30);
    for (const Kept& k : cheap) memory.Insert<2>(k.key, HashOf<2>(k.key), k.success, k.splitter, 3);
    ASSERT_TRUE(memory.Full());
    const std::vector<Kept> costly = RandomKeys<2>(rng, memory.Count() / 4, 3);
    for (const Kept& k : costly) {
        memory.Insert<2>(k.key, HashOf<2>(k.key), k.success, k.splitter, 5000, 77);
    }
    std::size_t costlyFound = 0;
    for (const Kept& k : costly) {
        const SubListMemory::Answer a = memory.Find<2>(k.key, HashOf<2>(k.key));
        if (!a.known) continue;
        ++costlyFound;
        EXPECT_EQ(a.success, k.success);
        if (!a.success) {
            EXPECT_EQ(a.reason, 77U);
        }
    }
    EXPECT_GE(costlyFound * 2, costly.size());
    // Cheap ones still get in, in the place of other cheap ones.
    const std::vector<Kept> cheapAgain = RandomKeys<2>(rng, 2000, 40);
    std::size_t cheapIn = 0;
    for (const Kept& k : cheapAgain) {
        memory.Insert<2>(k.key, HashOf<2>(k.key), k.success, k.splitter, 3);
        cheapIn += memory.Find<2>(k.key, HashOf<2>(k.key)).known ? 1 : 0;
    }
    EXPECT_GE(cheapIn * 4, cheapAgain.size() * 3);
    std::size_t costlyStill = 0;
    for (const Kept& k : costly)
        costlyStill += memory.Find<2>(k.key, HashOf<2>(k.key)).known ? 1 : 0;
    EXPECT_GE(costlyStill * 4, costlyFound * 3);
}

}  // namespace
}  // namespace kvx
