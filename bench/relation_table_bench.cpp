// The relation table of a 255-element model, and the whole sequencing of
// it with the trace: what kvxseq does between loading and writing.
#include <benchmark/benchmark.h>
#include <kvx/sequence/model_sequencing.h>

#include "app/common/memory_prefault.h"
#include "bench/null_stream.h"
#include "testkit/bench_models.h"

namespace kvx::bench {
namespace {

void BM_RelationTable(benchmark::State& state) {
    PreparedModel prepared;
    if (!Prepare(writer::Encode(Solid255()), prepared)) {
        state.SkipWithError("the model does not load");
        return;
    }
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        const RelationTable table = BuildRelationTable(prepared.polygons);
        benchmark::DoNotOptimize(table.cells.data());
    }
    state.counters["elements"] = static_cast<double>(prepared.polygons.size());
}
BENCHMARK(BM_RelationTable)->Name("RelationTable/solid255")->Unit(benchmark::kMillisecond);

void BM_SequenceModel(benchmark::State& state) {
    PreparedModel prepared;
    if (!Prepare(writer::Encode(Solid255()), prepared)) {
        state.SkipWithError("the model does not load");
        return;
    }
    NullStream out;
    bool ok = false;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        TraceWriter trace(out);
        SequencingOptions options;
        options.trace = &trace;
        options.prefault = platform::PrefaultForWriting;  // as the programs run it
        const ModelSequencing result = SequenceModel(prepared.model, options);
        ok = result.outcome == SequencingOutcome::Found;
        benchmark::DoNotOptimize(result.links.links.data());
    }
    if (!ok) state.SkipWithError("the model was expected to be sequenceable");
}
BENCHMARK(BM_SequenceModel)->Name("SequenceModel/solid255/trace")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvx::bench
