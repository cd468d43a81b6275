// Trace replay once it dominates: a search that has already run is asked
// for the whole list again, so every attempt is answered from memory and
// all that is left is writing the trace into a null stream.
#include <benchmark/benchmark.h>

#include "bench/bench_models.h"
#include "bench/null_stream.h"
#include "sequence/sequence_tree.h"
#include "tools/sample_models.h"

namespace kvx::bench {
namespace {

void BM_Replay(benchmark::State& state, const writer::Model& model, std::size_t flatTraceLimit) {
    PreparedModel prepared;
    if (!Prepare(writer::Encode(model), prepared)) {
        state.SkipWithError("the model does not load");
        return;
    }
    NullStream out;
    TraceWriter trace(out);
    SearchOptions options;
    options.flatTraceLimit = flatTraceLimit;
    SequenceSearch search(prepared.table, prepared.list, &trace, options);
    SequenceTreeNode* root = nullptr;
    search.Build(root);
    const std::uint64_t searched = search.stats().attempts;
    const std::uint64_t before = trace.bytesWritten();
    for (auto _ : state) {
        benchmark::DoNotOptimize(search.BuildSubset(search.FullSet(), root));
    }
    if (search.stats().attempts != searched) {
        state.SkipWithError("the replay searched again");
        return;
    }
    const auto bytes = static_cast<double>(trace.bytesWritten() - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["trace_MB"] = bytes / 1e6 / static_cast<double>(state.iterations());
    state.counters["trace_MBps"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

// Kept traces (the default) and attempt by attempt (none kept).
BENCHMARK_CAPTURE(BM_Replay, cross11 / kept, writer::CrossingInShell(11), std::size_t{4} << 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, cross11 / attempt_by_attempt, writer::CrossingInShell(11), 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, separated11 / kept, writer::SeparatedInShell(11), std::size_t{4} << 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, separated11 / attempt_by_attempt, writer::SeparatedInShell(11), 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, late9 / kept, LateSeparator(9), std::size_t{4} << 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, late9 / attempt_by_attempt, LateSeparator(9), 0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvx::bench
