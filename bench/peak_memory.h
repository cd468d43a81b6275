// The peak resident memory of this process so far, for the benchmarks.
#pragma once

#include <cstddef>

namespace kvx::bench {

// In KiB; 0 where the system does not say.
std::size_t PeakResidentKiB();
// What is resident now, in KiB; 0 where the system does not say.
std::size_t ResidentKiB();

}  // namespace kvx::bench
