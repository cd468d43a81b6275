// The floor for trace throughput: writes the given number of bytes of a
// trace-like text to standard output in 64 KiB blocks, as fast as the
// sink takes them. bench/trace_throughput.sh times kvxseq against it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trace_floor BYTES\n");
        return 2;
    }
    unsigned long long left = std::strtoull(argv[1], nullptr, 10);
    constexpr std::size_t BLOCK = std::size_t{1} << 16;
    std::vector<char> block(BLOCK);
    const char pattern[] = "3.4.+ + + 4.- ";
    for (std::size_t i = 0; i < BLOCK; ++i) block[i] = pattern[i % (sizeof pattern - 1)];
    // Unbuffered: each block goes to the sink in one write, as kvxseq's do.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    while (left > 0) {
        const std::size_t n = left < BLOCK ? static_cast<std::size_t>(left) : BLOCK;
        if (std::fwrite(block.data(), 1, n, stdout) != n) return 1;
        left -= n;
    }
    return 0;
}
