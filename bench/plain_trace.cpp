// Writes the plain search's trace of a model file to standard output, so
// that bench/trace_throughput.sh can check kvxseq's trace against it.
//   plain_trace MODEL.KVX
#include <kvx/model/model_file.h>

#include <cstdio>
#include <iostream>

#include "testkit/bench_models.h"
#include "testkit/plain_search.h"

// Exits with 2 for wrong usage and 1 if reading, loading or writing fails.
int main(int argc, char** argv) {
    using namespace kvx;
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_trace MODEL.KVX\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "plain_trace: cannot open %s\n", argv[1]);
        return 1;
    }
    writer::Bytes bytes;
    unsigned char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
    }
    std::fclose(f);
    bench::PreparedModel prepared;
    if (!bench::Prepare(bytes, prepared)) {
        std::fprintf(stderr, "plain_trace: %s does not load\n", argv[1]);
        return 1;
    }
    // Must come before the first output to cout. The buffer below is static because cout outlives
    // main.
    std::ios::sync_with_stdio(false);
    static char buffer[1 << 20];
    std::cout.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    bench::PlainSearch plain(prepared.table, &std::cout);
    // The result is not needed: a model that cannot be sequenced has a trace too.
    plain.Build(prepared.list);
    // Flushed before the stream state is tested, so that a failed last write also gives 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
}
