/*
 * Rates a member of a list by how evenly its column of the relation table divides that list, then
 * either picks the best one or ranks them. ChooseSplitter and RankSplitters share one scoring
 * helper, so they agree on which members are admissible. A real score is at most the list's
 * length, so SPANNED_SCORE marks a member as unusable while lists stay shorter than that.
 */
#include "testkit/splitter_choice.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kvx {

namespace {

std::int32_t Score(const RelationTable& table, std::span<const std::int32_t> list, std::int32_t c) {
    std::int32_t front = 0;
    std::int32_t back = 0;
    for (const std::int32_t m : list) {
        const Relation r = table.at(static_cast<std::size_t>(m), static_cast<std::size_t>(c));
        if (IsFrontSide(r)) {
            ++front;
        } else if (IsBackSide(r)) {
            ++back;
        } else {
            // One member on neither side rules c out, whatever the counts so far.
            return SPANNED_SCORE;
        }
    }
    return std::abs(back - front);
}

}  // namespace

std::int32_t ChooseSplitter(const RelationTable& table, std::span<const std::int32_t> list,
                            std::span<const std::int32_t> exclusion) {
    std::int32_t best = SPANNED_SCORE;
    std::int32_t choice = -1;
    for (const std::int32_t c : list) {
        if (std::find(exclusion.begin(), exclusion.end(), c) != exclusion.end()) continue;
        const std::int32_t score = Score(table, list, c);
        // Being strict keeps the earlier member on a tie, and leaves choice at -1 when no score is
        // below SPANNED_SCORE.
        if (score < best) {
            best = score;
            choice = c;
        }
    }
    return choice;
}

std::vector<std::int32_t> RankSplitters(const RelationTable& table,
                                        std::span<const std::int32_t> list) {
    std::vector<std::pair<std::int32_t, std::int32_t>> scored;  // (score, member)
    for (const std::int32_t c : list) {
        const std::int32_t score = Score(table, list, c);
        if (score < SPANNED_SCORE) scored.emplace_back(score, c);
    }
    // Stability keeps ties in list order: members 7, 4, 9 scoring 2, 0, 2 come out as 4, 7, 9.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int32_t> order;
    order.reserve(scored.size());
    for (const auto& s : scored) order.push_back(s.second);
    return order;
}

}  // namespace kvx
