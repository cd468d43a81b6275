// Linux gives the peak in getrusage and the present size in /proc.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "bench/peak_memory.h"

namespace kvx::bench {

std::size_t PeakResidentKiB() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::size_t>(usage.ru_maxrss);  // KiB on Linux
}

std::size_t ResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) /
           1024;
}

}  // namespace kvx::bench
