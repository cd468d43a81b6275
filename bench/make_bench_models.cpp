// Writes the benchmarks' generated models into the folder given (default:
// the working folder), to time or measure whole kvxseq runs on them.
#include <cstdio>
#include <string>

#include "testkit/bench_models.h"
#include "testkit/hostile_family.h"
#include "testkit/sample_models.h"

int main(int argc, char** argv) {
    using namespace kvx;
    const std::string folder = argc > 1 ? argv[1] : ".";
    const struct {
        const char* name;  // at most 12 characters: kvxseq reads no more
        writer::Model model;
    } models[] = {
        {"SOLID255.KVX", bench::Solid255()},
        // Smaller solids of the same kind, for whole runs on trivial models.
        {"SOLID40.KVX", bench::ConvexSolid(5, 8, 100)},
        {"SOLID80.KVX", bench::ConvexSolid(8, 10, 100)},
        {"SOLID128.KVX", bench::ConvexSolid(8, 16, 100)},
        {"SOLID192.KVX", bench::ConvexSolid(12, 16, 100)},
        {"SUBRECS.KVX", bench::ManySubRecords(10000)},
        {"LATE8.KVX", bench::LateSeparator(8)},
        {"LATE9.KVX", bench::LateSeparator(9)},
        {"CROSS8.KVX", writer::CrossingInShell(8)},
        {"CROSS9.KVX", writer::CrossingInShell(9)},
        // From LATE11 on, the trace family of trace_throughput.sh:
        // gigabytes of trace, mostly kept traces replayed at other depths.
        {"LATE11.KVX", bench::LateSeparator(11)},
        {"CROSS10.KVX", writer::CrossingInShell(10)},
        {"STK4X3.KVX", bench::BlockedStack(4, 3)},
        {"STK6X2.KVX", bench::BlockedStack(6, 2)},
        {"BLOCK9.KVX", bench::BlockedCrossings(9)},
        {"BLOCK10.KVX", bench::BlockedCrossings(10)},
        {"BLOCK14.KVX", bench::BlockedCrossings(14)},
        {"BLOCK17.KVX", bench::BlockedCrossings(17)},
        {"BLOCK18.KVX", bench::BlockedCrossings(18)},
        {"BLOCK24.KVX", bench::BlockedCrossings(24)},
        {"BLOCK30.KVX", bench::BlockedCrossings(30)},
        {"BLOCK60.KVX", bench::BlockedCrossings(60)},
        {"BLOCK120.KVX", bench::BlockedCrossings(120)},
    };
    const auto write = [&folder](const std::string& name, const writer::Model& model) {
        const std::string path = folder + "/" + name;
        if (!writer::WriteFile(path, writer::Encode(model))) {
            std::fprintf(stderr, "make_bench_models: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    };
    for (const auto& m : models) {
        if (!write(m.name, m.model)) return 1;
    }
    for (const bench::HostileModel& h : bench::HostileFamily()) {
        if (!write(h.name + ".KVX", h.make())) return 1;
    }
    return 0;
}
