// The search on generated models against the plain search, with the trace
// written to a null stream and without a trace. Before timing, both
// searches run once and must agree on the trace, the result, the tree and
// the file written; the plain search's time is the median of five runs in
// this process, and "ratio" is that time over ours.
#include <benchmark/benchmark.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/sequence_tree.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/common/memory_prefault.h"
#include "bench/null_stream.h"
#include "testkit/bench_models.h"
#include "testkit/plain_search.h"
#include "testkit/sample_models.h"

namespace kvx::bench {
namespace {

// Counts and hashes what is written, so that long traces compare cheaply.
class HashingBuffer : public std::streambuf {
public:
    std::uint64_t hash() const { return hash_; }
    std::uint64_t size() const { return size_; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            Add(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        Add(text, static_cast<std::size_t>(n));
        return n;
    }

private:
    void Add(const char* text, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            hash_ = (hash_ ^ static_cast<unsigned char>(text[k])) * 0x100000001B3ULL;
        }
        size_ += n;
    }
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
    std::uint64_t size_ = 0;
};

// What a search leaves behind, as far as anyone can see it.
struct Visible {
    bool ok = false;
    std::uint64_t traceHash = 0;
    std::uint64_t traceBytes = 0;
    std::string shape;
    std::vector<std::uint8_t> file;  // empty on failure: nothing is written
    std::uint64_t attempts = 0;
};

Visible Finish(const PreparedModel& prepared, const std::optional<SequenceTree>& tree,
               const HashingBuffer& hashing) {
    Visible v;
    v.ok = tree.has_value();
    v.traceHash = hashing.hash();
    v.traceBytes = hashing.size();
    v.shape = tree ? TreeShape(*tree) : "_";
    if (tree) {
        ModelFile model = prepared.model;
        StoreLinks(SequenceFromTree(*tree, model.elements.size()), model);
        v.file = model.Encode();
    }
    return v;
}

Visible RunPlain(const PreparedModel& prepared, bool traced) {
    HashingBuffer hashing;
    std::ostream out(&hashing);
    PlainSearch plain(prepared.table, traced ? &out : nullptr);
    const std::optional<SequenceTree> tree = plain.Build(prepared.list);
    Visible v = Finish(prepared, tree, hashing);
    v.attempts = plain.attempts();
    return v;
}

Visible RunOurs(const PreparedModel& prepared, bool traced, const SearchOptions& options) {
    HashingBuffer hashing;
    std::ostream out(&hashing);
    TraceWriter trace(out);
    SequenceSearch search(prepared.table, prepared.list, traced ? &trace : nullptr, options);
    const std::optional<SequenceTree> tree = search.Build();
    trace.Drain();
    Visible v = Finish(prepared, tree, hashing);
    v.attempts = search.stats().attempts + search.stats().replayedAttempts;
    return v;
}

struct Case {
    std::string name;
    std::function<writer::Model()> make;
    bool plain;  // false where the plain search would take minutes or ages
};

struct Baseline {
    std::string error;  // set when the searches disagree
    double seconds = 0;
    std::uint64_t attempts = 0;
    std::uint64_t traceBytes = 0;
};

double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Once per process and mode: google-benchmark calls a benchmark several
// times to settle its iteration count, and the plain search can take a
// good part of a second.
const Baseline& BaselineFor(const Case& c, const PreparedModel& prepared, bool traced,
                            const SearchOptions& options) {
    static std::map<std::string, Baseline> cache;
    const std::string key = c.name + (traced ? "/trace" : "/quiet");
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    Baseline& b = cache[key];
    const Visible plain = RunPlain(prepared, traced);
    const Visible ours = RunOurs(prepared, traced, options);
    if (plain.ok != ours.ok) b.error = "different results";
    if (plain.traceHash != ours.traceHash || plain.traceBytes != ours.traceBytes) {
        b.error = "different traces";
    }
    if (plain.shape != ours.shape) b.error = "different trees";
    if (plain.file != ours.file) b.error = "different files";
    if (traced && plain.attempts != ours.attempts) b.error = "different attempt counts";
    b.attempts = plain.attempts;
    b.traceBytes = plain.traceBytes;
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        NullStream out;
        times.push_back(Seconds([&] {
            PlainSearch search(prepared.table, traced ? &out : nullptr);
            benchmark::DoNotOptimize(search.Build(prepared.list));
        }));
    }
    std::sort(times.begin(), times.end());
    b.seconds = times[2];
    return b;
}

void BM_Search(benchmark::State& state, const Case& c, bool traced, SearchOptions options) {
    options.prefault = platform::PrefaultForWriting;  // as the programs run it
    PreparedModel prepared;
    if (!Prepare(writer::Encode(c.make()), prepared)) {
        state.SkipWithError("the model does not load");
        return;
    }
    const Baseline* baseline = nullptr;
    if (c.plain) {
        baseline = &BaselineFor(c, prepared, traced, options);
        if (!baseline->error.empty()) {
            state.SkipWithError(baseline->error.c_str());
            return;
        }
    }
    NullStream out;
    SearchStats stats;
    std::uint64_t traceBytes = 0;
    double seconds = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        seconds += Seconds([&] {
            TraceWriter trace(out);
            SequenceSearch search(prepared.table, prepared.list, traced ? &trace : nullptr,
                                  options);
            benchmark::DoNotOptimize(search.Build());
            stats = search.stats();
            traceBytes = trace.bytesWritten();
        });
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["elements"] = static_cast<double>(prepared.list.size());
    state.counters["searched"] = static_cast<double>(stats.attempts);
    state.counters["attempts"] = static_cast<double>(stats.attempts + stats.replayedAttempts);
    state.counters["kept_KiB"] = static_cast<double>(stats.memoryBytes) / 1024.0;
    if (traced) {
        state.counters["trace_MB"] = static_cast<double>(traceBytes) / 1e6;
        state.counters["trace_MBps"] = static_cast<double>(traceBytes) / 1e6 / perRun;
    }
    if (baseline != nullptr) {
        state.counters["plain_ms"] = baseline->seconds * 1e3;
        state.counters["ratio"] = baseline->seconds / perRun;
    }
}

std::vector<Case> Cases() {
    using writer::CrossingInShell;
    using writer::SeparatedInShell;
    std::vector<Case> cases;
    cases.push_back({"house", writer::House, true});
    cases.push_back({"ship", writer::Ship, true});
    cases.push_back({"solid255", Solid255, true});
    // The separating wall makes these sequenceable at the first try.
    for (const int k : {6, 12}) {
        cases.push_back(
            {"separated" + std::to_string(k), [k] { return SeparatedInShell(k); }, true});
    }
    // Heavy backtracking: thousands to millions of attempts for the plain search.
    for (const int k : {4, 5, 6, 7, 8}) {
        cases.push_back({"cross" + std::to_string(k), [k] { return CrossingInShell(k); }, true});
    }
    for (const int k : {6, 7, 8, 9}) {
        cases.push_back({"late" + std::to_string(k), [k] { return LateSeparator(k); }, true});
    }
    return cases;
}

const bool registered = [] {
    static const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        for (const bool traced : {true, false}) {
            const std::string name = "Search/" + c.name + (traced ? "/trace" : "/quiet");
            benchmark::RegisterBenchmark(name.c_str(), BM_Search, c, traced, SearchOptions{})
                ->Unit(benchmark::kMillisecond);
        }
    }
    // 217 million and 2.6 billion attempts, 1 and 13 gigabytes of trace:
    // ours only, the plain search would take minutes and an hour.
    static const Case huge[] = {
        {"cross9", [] { return writer::CrossingInShell(9); }, false},
        {"cross10", [] { return writer::CrossingInShell(10); }, false},
    };
    for (const Case& c : huge) {
        const std::string name = "Search/" + c.name + "/trace";
        benchmark::RegisterBenchmark(name.c_str(), BM_Search, c, true, SearchOptions{})
            ->Unit(benchmark::kMillisecond);
    }
    // A pair that passes through each other inside a prism of 36 and of 60
    // faces: the plain search's attempts grow like a factorial, so only the
    // quiet search with pruning runs.
    SearchOptions pruning;
    pruning.pruneUnorderable = true;
    static const Case shells[] = {
        {"shell40", [] { return writer::CrossingInShell(36); }, false},
        {"shell64", [] { return writer::CrossingInShell(60); }, false},
    };
    for (const Case& c : shells) {
        const std::string name = "Search/" + c.name + "/quiet_pruned";
        benchmark::RegisterBenchmark(name.c_str(), BM_Search, c, false, pruning)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace kvx::bench
