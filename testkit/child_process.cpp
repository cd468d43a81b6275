/*
 * Fills in a ChildRun for the plain case, output to a file and no added environment, and hands it
 * to RunChild; scratch folders get random names.
 */
#include "testkit/child_process.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace kvx::testing {

namespace fs = std::filesystem;

int RunWithFiles(const std::string& program, const std::vector<std::string>& args,
                 const fs::path& cwd, const fs::path& in, const fs::path& out,
                 const fs::path& err) {
    ChildRun run;
    run.program = program;
    run.args = args;
    run.cwd = cwd;
    run.in = in;
    run.out = out;
    run.err = err;
    return RunChild(run);
}

fs::path MakeScratchFolder(std::string_view prefix) {
    static std::mt19937_64 names{std::random_device{}()};
    const fs::path temporary = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path folder = temporary / (std::string(prefix) + std::to_string(names()));
        std::error_code error;
        // create_directory also gives false for a folder that already exists, so only one made by
        // this very call is returned; a taken name leads to another draw.
        if (fs::create_directory(folder, error)) return folder;
    }
    std::abort();
}

}  // namespace kvx::testing
