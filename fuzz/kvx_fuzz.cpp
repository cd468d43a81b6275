// libFuzzer target: the job of a run after the prompt, on arbitrary bytes.
// A broken expectation aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/model_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = kvx::fuzz::RunModelJob({data, size});
    if (!broken.empty()) {
        std::fprintf(stderr, "kvx_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
