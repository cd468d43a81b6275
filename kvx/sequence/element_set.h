// A set of positions in a search's top-level list, one bit each, and the
// operations the search and the core finder share on it.
//
// The templated forms look at the first W words only: a list of at most
// 64 W members leaves the rest of every set zero.
#pragma once

#include <kvx/cxx20.h>

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kvx {

using ElementSet = std::array<std::uint64_t, 4>;
inline constexpr std::size_t MAX_SEARCH_ELEMENTS = 256;

// Membership of one position p, below MAX_SEARCH_ELEMENTS: asked, added,
// removed, or removed from a copy.
inline bool Has(const ElementSet& s, std::size_t p) {
    assert(p < MAX_SEARCH_ELEMENTS);
    return ((s[p >> 6] >> (p & 63)) & 1U) != 0;
}
inline void Add(ElementSet& s, std::size_t p) {
    assert(p < MAX_SEARCH_ELEMENTS);
    s[p >> 6] |= std::uint64_t{1} << (p & 63);
}
inline void Remove(ElementSet& s, std::size_t p) {
    assert(p < MAX_SEARCH_ELEMENTS);
    s[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
}
inline ElementSet Without(ElementSet s, std::size_t p) {
    Remove(s, p);
    return s;
}
// Positions 0 to n - 1; n at most MAX_SEARCH_ELEMENTS.
inline ElementSet FirstPositions(std::size_t n) {
    assert(n <= MAX_SEARCH_ELEMENTS);
    ElementSet s{};
    for (std::size_t w = 0; w < s.size(); ++w) {
        const std::size_t from = w * 64;
        if (n >= from + 64) {
            s[w] = ~std::uint64_t{0};
        } else if (n > from) {
            s[w] = (std::uint64_t{1} << (n - from)) - 1;
        }
    }
    return s;
}

template <std::size_t W = 4>
bool Empty(const ElementSet& s) {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < W; ++w) any |= s[w];
    return any == 0;
}
template <std::size_t W = 4>
bool Same(const ElementSet& a, const ElementSet& b) {
    std::uint64_t diff = 0;
    for (std::size_t w = 0; w < W; ++w) diff |= a[w] ^ b[w];
    return diff == 0;
}
template <std::size_t W = 4>
bool Intersects(const ElementSet& a, const ElementSet& b) {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < W; ++w) any |= a[w] & b[w];
    return any != 0;
}
// a is a subset of b.
template <std::size_t W = 4>
bool Within(const ElementSet& a, const ElementSet& b) {
    std::uint64_t outside = 0;
    for (std::size_t w = 0; w < W; ++w) outside |= a[w] & ~b[w];
    return outside == 0;
}
template <std::size_t W = 4>
ElementSet And(const ElementSet& a, const ElementSet& b) {
    ElementSet r{};
    for (std::size_t w = 0; w < W; ++w) r[w] = a[w] & b[w];
    return r;
}
template <std::size_t W = 4>
ElementSet AndNot(const ElementSet& a, const ElementSet& b) {
    ElementSet r{};
    for (std::size_t w = 0; w < W; ++w) r[w] = a[w] & ~b[w];
    return r;
}
template <std::size_t W = 4>
ElementSet Or(const ElementSet& a, const ElementSet& b) {
    ElementSet r{};
    for (std::size_t w = 0; w < W; ++w) r[w] = a[w] | b[w];
    return r;
}
// The members of s on one side of the plane at position p (side: the
// members on that side of it), p itself left out.
template <std::size_t W = 4>
ElementSet Side(const ElementSet& s, const ElementSet& side, std::size_t p) {
    ElementSet r = And<W>(s, side);
    Remove(r, p);
    return r;
}
// The lowest position in s; s is not empty.
template <std::size_t W = 4>
std::size_t Lowest(const ElementSet& s) {
    for (std::size_t w = 0; w < W; ++w) {
        if (s[w] != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(s[w]));
    }
    assert(false && "Lowest of an empty set");
    return MAX_SEARCH_ELEMENTS;
}

// Members of a & b. Bit by bit rather than std::popcount, which without a
// popcount instruction in the target becomes a library call per word.
template <std::size_t W = 4>
int CountAnd(const ElementSet& a, const ElementSet& b) {
    constexpr std::uint64_t M1 = 0x5555555555555555ULL;
    constexpr std::uint64_t M2 = 0x3333333333333333ULL;
    constexpr std::uint64_t M4 = 0x0F0F0F0F0F0F0F0FULL;
    constexpr std::uint64_t M8 = 0x00FF00FF00FF00FFULL;
    std::uint64_t bytes = 0;  // per byte at most 4 x 8, so no carries between bytes
    for (std::size_t w = 0; w < W; ++w) {
        std::uint64_t x = a[w] & b[w];
        x -= (x >> 1) & M1;
        x = (x & M2) + ((x >> 2) & M2);
        bytes += (x + (x >> 4)) & M4;
    }
    // Summed in 16-bit lanes: all 256 members would overflow a byte.
    const std::uint64_t lanes = (bytes & M8) + ((bytes >> 8) & M8);
    return static_cast<int>((lanes * 0x0001000100010001ULL) >> 48);
}
template <std::size_t W = 4>
int Count(const ElementSet& s) {
    return CountAnd<W>(s, s);
}

// Calls f(p) for every position p in s, in ascending order.
template <std::size_t W = 4, typename F>
void ForEach(const ElementSet& s, F&& f) {
    for (std::size_t w = 0; w < W; ++w) {
        for (std::uint64_t bits = s[w]; bits != 0; bits &= bits - 1) {
            f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
}

}  // namespace kvx
