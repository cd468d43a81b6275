// libFuzzer target: what kvx adds to the job (the stored-sequence check, the
// painter's order, the info report) on arbitrary bytes. A broken
// expectation aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/report_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = kvx::fuzz::RunReportJob({data, size});
    if (!broken.empty()) {
        std::fprintf(stderr, "kvx_report_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
