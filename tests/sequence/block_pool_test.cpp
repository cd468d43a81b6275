// The blocks searches keep for later ones: taken back only at their own
// size, held up to the pool's limit, freed on request; and a search that
// writes into blocks an earlier search filled writes its own trace.
#include <gtest/gtest.h>
#include <kvx/sequence/internal/block_pool.h>
#include <kvx/sequence/sequence_tree.h>

#include <sstream>
#include <string>
#include <thread>

#include "testkit/bench_models.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

TEST(BlockPool, GivesBackOnlyBlocksOfTheSizeAskedAndHoldsUpToItsLimit) {
    BlockPool pool;
    BlockPool::Block block = pool.Take(4096);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block.size, 4096U);
    EXPECT_EQ(block.ready, 0U);
    const char* bytes = block.bytes.get();
    block.ready = 1024;
    pool.Give(std::move(block));
    EXPECT_EQ(pool.Bytes(), 4096U);
    BlockPool::Block other = pool.Take(8192);
    EXPECT_NE(other.bytes.get(), bytes);
    EXPECT_EQ(pool.Bytes(), 4096U);
    BlockPool::Block again = pool.Take(4096);
    EXPECT_EQ(again.bytes.get(), bytes);
    EXPECT_EQ(again.ready, 1024U);
    EXPECT_EQ(pool.Bytes(), 0U);

    // Past the limit a block given back is freed, not held.
    BlockPool::Block large = pool.Take(BlockPool::LIMIT - 4096);
    pool.Give(std::move(large));
    pool.Give(std::move(other));
    EXPECT_EQ(pool.Bytes(), BlockPool::LIMIT - 4096);
    pool.Give(std::move(again));
    EXPECT_EQ(pool.Bytes(), BlockPool::LIMIT);
    EXPECT_EQ(pool.Take(8192).ready, 0U);
    pool.Release();
    EXPECT_EQ(pool.Bytes(), 0U);
    EXPECT_EQ(pool.Take(4096).ready, 0U);
}

std::string TraceOf(const bench::PreparedModel& prepared) {
    std::ostringstream out;
    {
        TraceWriter trace(out);
        SequenceSearch search(prepared.table, prepared.list, &trace);
        search.Build();
    }
    return out.str();
}

TEST(BlockPool, ASearchInBlocksAnEarlierOneFilledWritesItsOwnTrace) {
    bench::PreparedModel late;
    bench::PreparedModel cross;
    ASSERT_TRUE(bench::Prepare(writer::Encode(bench::LateSeparator(7)), late));
    ASSERT_TRUE(bench::Prepare(writer::Encode(writer::CrossingInShell(6)), cross));
    // Each on a thread of its own, whose pool starts empty.
    std::string lateAlone;
    std::string crossAlone;
    std::thread([&] { lateAlone = TraceOf(late); }).join();
    std::thread([&] { crossAlone = TraceOf(cross); }).join();

    ReleaseSearchMemory();
    ASSERT_EQ(BlockPool::OfThisThread().Bytes(), 0U);
    EXPECT_EQ(TraceOf(cross), crossAlone);
    // Both keep traces in more than one block: the pool now holds them.
    const std::size_t held = BlockPool::OfThisThread().Bytes();
    EXPECT_GT(held, std::size_t{64} << 10);
    EXPECT_EQ(TraceOf(late), lateAlone);
    EXPECT_EQ(TraceOf(cross), crossAlone);
    EXPECT_GE(BlockPool::OfThisThread().Bytes(), held);
    ReleaseSearchMemory();
    EXPECT_EQ(BlockPool::OfThisThread().Bytes(), 0U);
}

}  // namespace
}  // namespace kvx
