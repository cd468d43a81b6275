// Trace replay once it dominates: a search that has already run is asked
// for the whole list again, so every attempt is answered from memory and
// all that is left is writing the trace into a null stream.
#include <benchmark/benchmark.h>
#include <kvx/sequence/sequence_tree.h>

#include <chrono>
#include <string>

#include "app/common/memory_prefault.h"
#include "bench/null_stream.h"
#include "testkit/bench_models.h"
#include "testkit/sample_models.h"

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
    options.prefault = platform::PrefaultForWriting;  // as the programs run it
    SequenceSearch search(prepared.table, prepared.list, &trace, options);
    search.Build();
    const std::uint64_t searched = search.stats().attempts;
    const std::uint64_t before = trace.bytesWritten();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        benchmark::DoNotOptimize(search.BuildSubset(search.FullSet()));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (search.stats().attempts != searched) {
        state.SkipWithError("the replay searched again");
        return;
    }
    const auto bytes = static_cast<double>(trace.bytesWritten() - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["trace_MB"] = bytes / 1e6 / static_cast<double>(state.iterations());
    state.counters["trace_MBps"] = bytes / 1e6 / seconds;
}

// Kept traces (the default) and attempt by attempt (none kept).
const bool registered = [] {
    static const struct {
        const char* name;
        writer::Model model;
    } models[] = {
        {"cross8", writer::CrossingInShell(8)},
        {"late9", LateSeparator(9)},
    };
    for (const auto& m : models) {
        for (const bool kept : {true, false}) {
            const std::string name =
                std::string("Replay/") + m.name + (kept ? "/kept" : "/attempt_by_attempt");
            benchmark::RegisterBenchmark(name.c_str(), BM_Replay, m.model,
                                         kept ? SearchOptions{}.flatTraceLimit : 0)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
}  // namespace kvx::bench
