// Times what `kvx sequence` does after loading (the quiet search with
// pruning, then the core search when there is no tree) on the hostile
// family, and prints one table row per model. Options:
//   --only NAME        run one model once, and print its peak memory
//   --no-prune         the search without pruning, as before it existed
//   --budget MIB       memory budget of the search (default 256)
//   --time-limit S     give up after S seconds per model (default 60)
//   --plain S          also run the plain search, giving up after S seconds,
//                      and fail unless it gives the same verdict, tree and
//                      file wherever it finishes
//   --sweep            instead of the family, BlockedStack(s, c) at every
//                      size whose nodes fit, from 40 to 250 elements
//   --clutter N        instead of the family, RandomClutter(seed) for seeds
//                      0 to N - 1, printing those that take 500 attempts or more
//   --plain-files DIR  with --plain: write the plain search's file as
//                      DIR/NAME.KVX, or an empty DIR/NAME.NONE when it finds
//                      no tree, for comparing kvx's own output
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/model_sequencing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "testkit/bench_models.h"
#include "testkit/hostile_family.h"
#include "testkit/plain_search.h"

namespace kvx::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string only;
    bool prune = true;
    std::size_t budget = std::size_t{256} << 20;
    double timeLimit = 60;
    double plainLimit = 0;  // 0: the plain search is not run
    std::string plainFiles;
    bool sweep = false;
    int clutter = 0;
};

// BlockedStack(s, c) at every size of 40 to 250 elements whose nodes fit
// in one byte (two a side and 16 a group, or one a side past that), with
// s in steps of one up to 40 and of six after.
std::vector<HostileModel> StackSweep() {
    std::vector<HostileModel> models;
    for (int copies = 1; copies <= 20; ++copies) {
        for (int sides = 0; sides <= 240; sides += sides < 40 ? 1 : 6) {
            const bool band = (2 * sides + 16) * copies > 255;
            const int nodes = band ? (sides / 2 * 2 + 16) * copies : (2 * sides + 16) * copies;
            const int elements = (sides + 6) * copies;
            if (nodes > 255 || (band && sides / 2 < 3) || elements < 40 || elements > 250) {
                continue;
            }
            // Appended, not added: GCC 12 warns wrongly on "S" + std::to_string.
            std::string name = "S";
            name += std::to_string(sides);
            name += 'X';
            name += std::to_string(copies);
            models.push_back({name, [sides, copies] { return BlockedStack(sides, copies); }});
        }
    }
    return models;
}

struct Run {
    const char* verdict = "";
    std::optional<SequenceTree> tree;
    SearchStats stats;
    double seconds = 0;
};

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The time is the pipeline's own: the search and the core, not the geometry.
Run Sequence(const PreparedModel& prepared, const Settings& settings) {
    SequencingOptions options;
    options.pruneUnorderable = settings.prune;
    options.memoryBudget = settings.budget;
    options.timeLimit = std::chrono::duration_cast<SequencingOptions::Duration>(
        std::chrono::duration<double>(settings.timeLimit));
    options.findCore = true;
    ModelSequencing result = SequenceModel(prepared.model, options);
    Run run;
    run.stats = result.stats;
    run.seconds = std::chrono::duration<double>(result.elapsed).count();
    if (result.outcome == SequencingOutcome::Found) {
        run.verdict = "sequenced";
        run.tree = std::move(result.tree);
    } else if (result.outcome == SequencingOutcome::NoSequence &&
               result.coreSearch == CoreSearch::Found) {
        run.verdict = "no sequence";
    } else {
        run.verdict = "gave up";
    }
    return run;
}

// The file written for a tree, as kvx writes it.
std::vector<std::uint8_t> FileOf(const PreparedModel& prepared, const SequenceTree& tree) {
    ModelFile model = prepared.model;
    StoreLinks(SequenceFromTree(tree, model.elements.size()), model);
    return model.Encode();
}

struct PlainRun {
    std::string verdict;
    double seconds = 0;
    bool finished = false;
    bool same = true;  // when it finished
};

PlainRun ComparePlain(const HostileModel& h, const PreparedModel& prepared, const Run& ours,
                      const Settings& settings) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = After(settings.plainLimit);
    PlainSearch plain(prepared.table, nullptr);
    plain.StopWhen([deadline] { return Clock::now() >= deadline; });
    const std::optional<SequenceTree> tree = plain.Build(prepared.list);
    PlainRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", settings.plainLimit);
    if (plain.stopped()) {
        run.verdict = std::string("gave up at ") + limit + " s";
        return run;
    }
    run.finished = true;
    run.verdict = tree ? "sequenced" : "no sequence";
    run.same = tree.has_value() == ours.tree.has_value() &&
               std::strcmp(ours.verdict, run.verdict.c_str()) == 0;
    std::vector<std::uint8_t> file;
    if (tree) {
        file = FileOf(prepared, *tree);
        run.same = run.same && TreeShape(*tree) == TreeShape(*ours.tree) &&
                   file == FileOf(prepared, *ours.tree);
    }
    if (!settings.plainFiles.empty()) {
        const std::string path = settings.plainFiles + "/" + h.name + (tree ? ".KVX" : ".NONE");
        if (!writer::WriteFile(path, file)) {
            std::fprintf(stderr, "hostile_bench: cannot write %s\n", path.c_str());
            std::exit(1);
        }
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
        } else if (arg == "--plain" && hasValue) {
            settings.plainLimit = std::atof(argv[++i]);
        } else if (arg == "--sweep") {
            settings.sweep = true;
        } else if (arg == "--clutter" && hasValue) {
            settings.clutter = std::atoi(argv[++i]);
        } else if (arg == "--plain-files" && hasValue) {
            settings.plainFiles = argv[++i];
        } else {
            std::fprintf(stderr, "hostile_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    const bool plain = settings.plainLimit > 0;
    std::printf(
        "| Model | Elements | Verdict | Attempts | Sub-lists remembered | Memory | "
        "Bytes each | Time |%s\n",
        plain ? " Plain search | Plain time | Same |" : "");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|%s\n", plain ? "---|---:|---|" : "");
    bool allSame = true;
    std::vector<HostileModel> models = settings.sweep ? StackSweep() : HostileFamily();
    if (settings.clutter > 0) {
        models.clear();
        for (int seed = 0; seed < settings.clutter; ++seed) {
            models.push_back({"CLUT" + std::to_string(seed),
                              [seed] { return RandomClutter(static_cast<std::uint32_t>(seed)); }});
        }
    }
    for (const HostileModel& h : models) {
        if (!settings.only.empty() && h.name != settings.only) continue;
        PreparedModel prepared;
        if (!Prepare(writer::Encode(h.make()), prepared)) {
            std::fprintf(stderr, "hostile_bench: %s does not load\n", h.name.c_str());
            return 1;
        }
        const std::size_t residentBefore = ResidentKiB();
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
        if (settings.clutter > 0 && r.stats.attempts < 500) continue;
        const double each = r.stats.remembered == 0 ? 0.0
                                                    : static_cast<double>(r.stats.memoryBytes) /
                                                          static_cast<double>(r.stats.remembered);
        std::printf("| %s | %zu | %s | %llu | %llu | %.1f MiB%s | %.1f | %.3f ms |", h.name.c_str(),
                    prepared.list.size(), r.verdict,
                    static_cast<unsigned long long>(r.stats.attempts),
                    static_cast<unsigned long long>(r.stats.remembered),
                    static_cast<double>(r.stats.memoryBytes) / 1048576.0,
                    r.stats.memoryFull ? ", full" : "", each, r.seconds * 1e3);
        if (plain) {
            const PlainRun p = ComparePlain(h, prepared, r, settings);
            std::printf(" %s | %.3f s | %s |", p.verdict.c_str(), p.seconds, p.same ? "yes" : "NO");
            allSame = allSame && p.same;
        }
        std::printf("\n");
        if (!settings.only.empty()) {
            // The budget against what the search added to the process.
            std::printf("resident before the search %zu KiB, peak %zu KiB, budget %zu KiB\n",
                        residentBefore, PeakResidentKiB(), settings.budget / 1024);
        }
        std::fflush(stdout);
    }
    return allSame ? 0 : 1;
}

}  // namespace
}  // namespace kvx::bench

int main(int argc, char** argv) { return kvx::bench::Main(argc, argv); }
