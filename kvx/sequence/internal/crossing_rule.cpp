/*
 * Tests every pair of members through the relation table and, for those cutting each other's
 * planes, scans the whole list for separators, recording positions in the list, not element
 * numbers.
 */
#include <kvx/sequence/internal/crossing_rule.h>

#include <cassert>

namespace kvx {

Crossings FindCrossings(const RelationTable& table, std::span<const std::int32_t> list) {
    assert(list.size() <= MAX_SEARCH_ELEMENTS);
    const auto rel = [&](std::size_t m, std::size_t c) {
        return table.at(static_cast<std::size_t>(list[m]), static_cast<std::size_t>(list[c]));
    };
    Crossings crossings;
    const std::size_t n = list.size();
    for (std::size_t a = 0; a < n; ++a) {
        if (rel(a, a) == Relation::Spanning) Add(crossings.selfCutting, a);
        for (std::size_t b = a + 1; b < n; ++b) {
            // One cut alone is no crossing: if only a cuts b's plane, a's plane can still split
            // the two.
            if (rel(a, b) != Relation::Spanning || rel(b, a) != Relation::Spanning) continue;
            CrossingPair pair{a, b, {}};
            for (std::size_t c = 0; c < n; ++c) {
                if (Separates(rel(a, c), rel(b, c))) Add(pair.separators, c);
            }
            crossings.pairs.push_back(pair);
        }
    }
    return crossings;
}

}  // namespace kvx
