// Replays the fuzzer's seed corpus and every input that once broke the job
// (fuzz/regressions), through the same jobs the two fuzz targets run.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/model_job.h"
#include "fuzz/report_job.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

void ReplayFolder(const fs::path& folder, bool mayBeEmpty) {
    bool any = false;
    if (!fs::is_directory(folder)) {
        EXPECT_TRUE(mayBeEmpty) << "no folder " << folder;
        return;
    }
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
        any = true;
        const Bytes bytes = ReadBytes(e.path());
        EXPECT_EQ(fuzz::RunModelJob(bytes), "") << e.path();
        EXPECT_EQ(fuzz::RunReportJob(bytes), "") << e.path();
    }
    EXPECT_TRUE(any || mayBeEmpty) << "no inputs in " << folder;
}

TEST(FuzzInputs, SeedCorpus) { ReplayFolder(fs::path(KVX_FUZZ_DIR) / "corpus", false); }

TEST(FuzzInputs, Regressions) { ReplayFolder(fs::path(KVX_FUZZ_DIR) / "regressions", true); }

}  // namespace
}  // namespace kvx
