// Times what `kvx sequence` does after loading (the quiet search with
// pruning, then the core search when there is no tree) on the hostile
// family, and prints one table row per model. Options:
//   --only NAME        run one model once (for measuring its peak memory)
//   --no-prune         the search without pruning, as before it existed
//   --budget MIB       memory budget of the search (default 256)
//   --time-limit S     give up after S seconds per model (default 60)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_models.h"
#include "bench/hostile_family.h"
#include "sequence/model_sequencing.h"

namespace kvx::bench {
namespace {

struct Settings {
    std::string only;
    bool prune = true;
    std::size_t budget = std::size_t{256} << 20;
    double timeLimit = 60;
};

struct Run {
    const char* verdict = "";
    SearchStats stats;
    double seconds = 0;
};

// The time is the pipeline's own: the search and the core, not the geometry.
Run Sequence(const PreparedModel& prepared, const Settings& settings) {
    SequencingOptions options;
    options.pruneUnorderable = settings.prune;
    options.memoryBudget = settings.budget;
    options.timeLimit = std::chrono::duration_cast<SequencingOptions::Duration>(
        std::chrono::duration<double>(settings.timeLimit));
    options.findCore = true;
    const ModelSequencing result = SequenceModel(prepared.model, options);
    Run run;
    run.stats = result.stats;
    run.seconds = std::chrono::duration<double>(result.elapsed).count();
    if (result.outcome == SequencingOutcome::Found) {
        run.verdict = "sequenced";
    } else if (result.outcome == SequencingOutcome::NoSequence &&
               result.coreSearch == CoreSearch::Found) {
        run.verdict = "no sequence";
    } else {
        run.verdict = "gave up";
    }
    return run;
}

int Main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--only" && hasValue) {
            settings.only = argv[++i];
        } else if (arg == "--no-prune") {
            settings.prune = false;
        } else if (arg == "--budget" && hasValue) {
            settings.budget = static_cast<std::size_t>(std::atof(argv[++i]) * 1048576.0);
        } else if (arg == "--time-limit" && hasValue) {
            settings.timeLimit = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "hostile_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::printf(
        "| Model | Elements | Verdict | Attempts | Sub-lists remembered | Memory | Time |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|\n");
    for (const HostileModel& h : HostileFamily()) {
        if (!settings.only.empty() && h.name != settings.only) continue;
        PreparedModel prepared;
        if (!Prepare(writer::Encode(h.make()), prepared)) {
            std::fprintf(stderr, "hostile_bench: %s does not load\n", h.name.c_str());
            return 1;
        }
        // The median of up to five runs, fewer when a run is long.
        std::vector<Run> runs;
        double total = 0;
        while (runs.size() < (settings.only.empty() ? 5U : 1U) && total < 2.0) {
            runs.push_back(Sequence(prepared, settings));
            total += runs.back().seconds;
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
        const Run& r = runs[runs.size() / 2];
        std::printf("| %s | %zu | %s | %llu | %llu | %.1f MiB%s | %.3f ms |\n", h.name.c_str(),
                    prepared.list.size(), r.verdict,
                    static_cast<unsigned long long>(r.stats.attempts),
                    static_cast<unsigned long long>(r.stats.remembered),
                    static_cast<double>(r.stats.memoryBytes) / 1048576.0,
                    r.stats.memoryFull ? ", full" : "", r.seconds * 1e3);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace kvx::bench

int main(int argc, char** argv) { return kvx::bench::Main(argc, argv); }
