// Systems without a measure the benchmarks read: 0, as the header says
// where the system does not say.
#include "bench/peak_memory.h"

namespace kvx::bench {

std::size_t PeakResidentKiB() { return 0; }
std::size_t ResidentKiB() { return 0; }

}  // namespace kvx::bench
