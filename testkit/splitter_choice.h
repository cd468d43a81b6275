// Choosing the element whose plane splits a list most evenly.
#pragma once

#include <kvx/geometry/relation_table.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kvx {

inline constexpr std::int32_t SPANNED_SCORE = 1000000;

// list holds elements of table, each once.
//
// The admissible member of list with the lowest score (|back - front| over
// the whole list, itself included), ties to the earlier member, skipping
// members found in exclusion; -1 when none is admissible. Recomputes
// everything on every call.
std::int32_t ChooseSplitter(const RelationTable& table, std::span<const std::int32_t> list,
                            std::span<const std::int32_t> exclusion);

// The splitters that repeated ChooseSplitter calls with a growing exclusion
// list would give, in that order: admissible members by ascending score,
// ties in list order. Each score is computed once.
std::vector<std::int32_t> RankSplitters(const RelationTable& table,
                                        std::span<const std::int32_t> list);

}  // namespace kvx
