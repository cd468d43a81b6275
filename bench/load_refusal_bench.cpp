// Refusing a large file by its header: a sparse 1 GB file whose insert count
// is 0 is turned away after its first bytes, not after reading it whole.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/model_file.h"

namespace kvx::bench {
namespace {

void BM_RefuseSparseFile(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "kvx-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string name = folder + "/SPARSE.KVX";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, off_t{1} << 30) == 0;
    if (fd >= 0) ::close(fd);
    if (!made) {
        state.SkipWithError("no sparse file");
    } else {
        for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
            ModelFile model;
            LoadError error;
            if (model.Load(name, error) || error.kind != LoadFailure::Damaged) {
                state.SkipWithError("the sparse file is not refused as damaged");
                break;
            }
            benchmark::DoNotOptimize(error.message.data());
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

BENCHMARK(BM_RefuseSparseFile)->Name("Load/refuse_sparse_1GB")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench
