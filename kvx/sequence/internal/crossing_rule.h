// The quick rule on lists that cannot be ordered. A member that cuts its
// own plane can never be a node's splitter. Two members a and b that cut
// each other's planes can be in one tree only if some member's plane
// separates them: the smallest sub-list holding both has a splitter that
// is neither a (b spans its plane) nor b, so it puts them on different
// sides, which is separating them.
#pragma once

#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/element_set.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kvx {

// a on one side of a plane and b on the other (coplanar counting by facing).
inline bool Separates(Relation a, Relation b) {
    return (IsFrontSide(a) && IsBackSide(b)) || (IsBackSide(a) && IsFrontSide(b));
}

// Two members, by position in the list, that cut each other's planes, and
// the members whose planes separate them.
struct CrossingPair {
    std::size_t a = 0;
    std::size_t b = 0;  // after a
    ElementSet separators{};
};

struct Crossings {
    ElementSet selfCutting{};         // members that cut their own plane
    std::vector<CrossingPair> pairs;  // ordered by a, then b
};

// The crossings among the members of list (each an element of table, at
// most MAX_SEARCH_ELEMENTS of them).
Crossings FindCrossings(const RelationTable& table, std::span<const std::int32_t> list);

// True when the rule proves that the members of set cannot be ordered: one
// cuts its own plane, or a pair in set has no separator in set.
template <std::size_t W = 4>
bool BreaksCrossingRule(const Crossings& crossings, const ElementSet& set) {
    if (Intersects<W>(set, crossings.selfCutting)) return true;
    for (const CrossingPair& p : crossings.pairs) {
        if (Has(set, p.a) && Has(set, p.b) && !Intersects<W>(set, p.separators)) return true;
    }
    return false;
}

}  // namespace kvx
