// The hash by which both searches find the sub-lists they remember.
#pragma once

#include <kvx/sequence/element_set.h>

#include <cstddef>
#include <cstdint>

namespace kvx {

// A hash of the first W words of a set.
template <std::size_t W>
std::uint64_t HashOf(const ElementSet& s) {
    constexpr std::uint64_t M1 = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t M2 = 0xBF58476D1CE4E5B9ULL;
    std::uint64_t h = (s[0] ^ 0x2545F4914F6CDD1DULL) * M1;
    for (std::size_t w = 1; w < W; ++w) h = (h ^ (h >> 29) ^ s[w]) * (w % 2 == 1 ? M2 : M1);
    h ^= h >> 31;
    h *= M2;
    return h ^ (h >> 32);
}

}  // namespace kvx
