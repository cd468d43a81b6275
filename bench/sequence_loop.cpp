// The C++ loop the Python package is timed against: every model of a
// folder read into memory first, then loaded and sequenced in turn as
// the C interface does (pruning, the core looked for), ROUNDS times.
// Prints the best round's seconds.
//   sequence_loop FOLDER [ROUNDS]
#include <kvx/io/whole_file.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sequence_loop FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        names.push_back(entry.path());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& name : names) {
        std::vector<std::uint8_t> bytes;
        kvx::platform::ReadFault fault;
        if (kvx::platform::ReadWholeFile(name.string(), bytes, fault)) files.push_back(bytes);
    }
    double best = 1e300;
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        for (const auto& bytes : files) {
            kvx::ModelFile model;
            kvx::LoadError error;
            if (!model.LoadImage(bytes, error)) continue;
            kvx::SequencingOptions options;
            options.pruneUnorderable = true;
            options.findCore = true;
            const kvx::ModelSequencing result = kvx::SequenceModel(model, options);
            found += result.outcome == kvx::SequencingOutcome::Found;
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%zu models, %zu sequenced: %.6f s\n", files.size(), found, best);
    return 0;
}
