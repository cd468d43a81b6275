// Relation tables written out by hand, for tests that feed the search directly.
#pragma once

#include <kvx/geometry/relation_table.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace kvx::test {

inline constexpr Relation F = Relation::Front;
inline constexpr Relation B = Relation::Back;
inline constexpr Relation S = Relation::CoplanarSame;
inline constexpr Relation O = Relation::CoplanarOpposite;
inline constexpr Relation X = Relation::Spanning;

// rows[m][c]: member m against the plane of element c.
inline RelationTable Table(const std::vector<std::vector<Relation>>& rows) {
    RelationTable table(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) table.at(i, j) = rows[i][j];
    }
    return table;
}

// The element list 0, 1, ..., n - 1.
inline std::vector<std::int32_t> AllElements(std::size_t n) {
    std::vector<std::int32_t> list(n);
    std::iota(list.begin(), list.end(), 0);
    return list;
}

}  // namespace kvx::test
