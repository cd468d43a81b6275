// The relation table of a 255-element model, and the table together with
// the traced search: what kvxseq does between loading and writing.
#include <benchmark/benchmark.h>

#include "bench/bench_models.h"
#include "bench/null_stream.h"
#include "sequence/sequence_tree.h"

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

void BM_TableAndSearch(benchmark::State& state) {
    PreparedModel prepared;
    if (!Prepare(writer::Encode(Solid255()), prepared)) {
        state.SkipWithError("the model does not load");
        return;
    }
    NullStream out;
    bool ok = false;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        const RelationTable table = BuildRelationTable(prepared.polygons);
        TraceWriter trace(out);
        SequenceSearch search(table, prepared.list, &trace);
        const std::optional<SequenceTree> tree = search.Build();
        ok = tree.has_value();
        benchmark::DoNotOptimize(tree);
    }
    if (!ok) state.SkipWithError("the model was expected to be sequenceable");
}
BENCHMARK(BM_TableAndSearch)->Name("TableAndSearch/solid255/trace")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvx::bench
