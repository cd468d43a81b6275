#include <kvx/sequence/internal/plane_masks.h>

#include <array>
#include <cassert>

namespace kvx {

PlaneMasks::PlaneMasks(const RelationTable& table, std::span<const std::int32_t> list) {
    assert(list.size() <= MAX_SEARCH_ELEMENTS);
    const std::size_t n = list.size();
    front.assign(n, ElementSet{});
    back.assign(n, ElementSet{});
    spanning.assign(n, ElementSet{});
    cuts.assign(n, ElementSet{});

    // Which of the three sets each relation puts a member in, looked up
    // rather than branched on: the relations of a list vary from cell to
    // cell, and a branch mispredicted a cell costs more than the lookup.
    std::vector<ElementSet>* const sides[3] = {&front, &back, &spanning};
    std::array<std::uint8_t, 256> side{};
    for (std::size_t r = 0; r < side.size(); ++r) {
        const auto relation = static_cast<Relation>(r);
        side[r] = IsFrontSide(relation) ? 0 : IsBackSide(relation) ? 1 : 2;
    }
    for (std::size_t m = 0; m < n; ++m) {
        assert(list[m] >= 0 && static_cast<std::size_t>(list[m]) < table.size);
        const Relation* row = table.cells.data() + static_cast<std::size_t>(list[m]) * table.size;
        const std::uint64_t bit = std::uint64_t{1} << (m & 63);
        const std::size_t word = m >> 6;
        ElementSet& cut = cuts[m];
        for (std::size_t c = 0; c < n; ++c) {
            const std::uint8_t k = side[static_cast<std::uint8_t>(row[list[c]])];
            (*sides[k])[c][word] |= bit;
            cut[c >> 6] |= std::uint64_t{k == 2} << (c & 63);
        }
    }
}

void PlaneMasks::FillTransposed() const {
    const std::size_t n = front.size();
    inFrontOf.assign(n, ElementSet{});
    behind.assign(n, ElementSet{});
    for (std::size_t c = 0; c < n; ++c) {
        ForEach(front[c], [&](std::size_t m) { Add(inFrontOf[m], c); });
        ForEach(back[c], [&](std::size_t m) { Add(behind[m], c); });
    }
}

}  // namespace kvx
