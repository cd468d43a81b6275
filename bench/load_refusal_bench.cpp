// Refusing a large file by its header: sparse 1 GB files are turned away
// after their first bytes, not after reading them whole. One has an insert
// count of 0; the other begins as a whole model, the cube, and is refused
// because no model can be that long.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <kvx/model/model_file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/common/model_file_loading.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx::bench {
namespace {

long MaxResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void RefuseSparseFile(benchmark::State& state, const writer::Bytes& start) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "kvx-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string name = folder + "/SPARSE.KVX";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    bool made =
        fd >= 0 && ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size());
    made = made && ::ftruncate(fd, off_t{1} << 30) == 0;
    if (fd >= 0) ::close(fd);
    const long residentBefore = MaxResidentKilobytes();
    if (!made) {
        state.SkipWithError("no sparse file");
    } else {
        for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
            ModelFile model;
            LoadError error;
            if (LoadModelFile(name, model, error) || error.kind != LoadFailure::Damaged) {
                state.SkipWithError("the sparse file is not refused as damaged");
                break;
            }
            benchmark::DoNotOptimize(error.message.data());
        }
    }
    // Growth of the process's peak memory over all the refusals: a file
    // read whole would show its gigabyte here.
    state.counters["peak_growth_kB"] =
        benchmark::Counter(static_cast<double>(MaxResidentKilobytes() - residentBefore));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void BM_RefuseInsertCountZero(benchmark::State& state) { RefuseSparseFile(state, {}); }
void BM_RefuseLongerThanAnyModel(benchmark::State& state) {
    RefuseSparseFile(state, writer::Encode(writer::Cube()));
}

BENCHMARK(BM_RefuseInsertCountZero)->Name("Load/refuse_sparse_1GB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseLongerThanAnyModel)
    ->Name("Load/refuse_sparse_1GB_after_a_model")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench
