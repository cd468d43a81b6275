// Loading a model image and encoding it again, on the largest models the
// format allows: 255 elements, and thousands of sub-element records.
#include <benchmark/benchmark.h>

#include "testkit/bench_models.h"

namespace kvx::bench {
namespace {

writer::Bytes BytesOf(const std::string& name) {
    return writer::Encode(name == "solid255" ? Solid255() : ManySubRecords(10000));
}

void BM_LoadImage(benchmark::State& state, const std::string& name) {
    const writer::Bytes bytes = BytesOf(name);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        ModelFile model;
        LoadError error;
        // The copy is part of it: LoadImage takes the bytes over, as Load does.
        if (!model.LoadImage(bytes, error)) {
            state.SkipWithError("the model does not load");
            break;
        }
        benchmark::DoNotOptimize(model.elements.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_Encode(benchmark::State& state, const std::string& name) {
    ModelFile model;
    LoadError error;
    if (!model.LoadImage(BytesOf(name), error)) {
        state.SkipWithError("the model does not load");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        const std::vector<std::uint8_t> out = model.Encode();
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["sub_records"] = static_cast<double>(model.subElements.size());
}

BENCHMARK_CAPTURE(BM_LoadImage, solid255, std::string("solid255"))->Name("LoadImage/solid255");
BENCHMARK_CAPTURE(BM_LoadImage, subrecords, std::string("subrecords"))
    ->Name("LoadImage/subrecords");
BENCHMARK_CAPTURE(BM_Encode, solid255, std::string("solid255"))->Name("Encode/solid255");
BENCHMARK_CAPTURE(BM_Encode, subrecords, std::string("subrecords"))->Name("Encode/subrecords");

}  // namespace
}  // namespace kvx::bench
