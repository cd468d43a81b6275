// A large file is judged by its first bytes, not read whole: a sparse 1 GB
// file with an insert count of 0 is refused, and one that begins as a whole
// model, the cube, is read as that model, the bytes after it left unread.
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

// What a load of the sparse file must end in.
enum class Expected { Refused, TheModel };

void LoadSparseFile(benchmark::State& state, const writer::Bytes& start, Expected expected) {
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
            const bool loaded = LoadModelFile(name, model, error);
            if (expected == Expected::Refused && (loaded || error.kind != LoadFailure::Damaged)) {
                state.SkipWithError("the sparse file is not refused as damaged");
                break;
            }
            if (expected == Expected::TheModel && (!loaded || model.Encode() != start)) {
                state.SkipWithError("the sparse file is not read as the model it begins with");
                break;
            }
            benchmark::DoNotOptimize(error.message.data());
        }
    }
    // Growth of the process's peak memory over all the loads: a file read
    // whole would show its gigabyte here.
    state.counters["peak_growth_kB"] =
        benchmark::Counter(static_cast<double>(MaxResidentKilobytes() - residentBefore));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void BM_RefuseInsertCountZero(benchmark::State& state) {
    LoadSparseFile(state, {}, Expected::Refused);
}
void BM_ReadTheModelAtTheStart(benchmark::State& state) {
    LoadSparseFile(state, writer::Encode(writer::Cube()), Expected::TheModel);
}

BENCHMARK(BM_RefuseInsertCountZero)->Name("Load/refuse_sparse_1GB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTheModelAtTheStart)
    ->Name("Load/model_at_the_start_of_sparse_1GB")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench
