#include <kvx/sequence/internal/plane_masks.h>

#include <cassert>

namespace kvx {

PlaneMasks::PlaneMasks(const RelationTable& table, std::span<const std::int32_t> list) {
    assert(list.size() <= MAX_SEARCH_ELEMENTS);
    const std::size_t n = list.size();
    front.assign(n, ElementSet{});
    back.assign(n, ElementSet{});
    spanning.assign(n, ElementSet{});
    cuts.assign(n, ElementSet{});

    for (std::size_t m = 0; m < n; ++m) {
        assert(list[m] >= 0 && static_cast<std::size_t>(list[m]) < table.size);
        const std::size_t row = static_cast<std::size_t>(list[m]) * table.size;
        for (std::size_t c = 0; c < n; ++c) {
            const Relation r = table.cells[row + static_cast<std::size_t>(list[c])];
            if (IsFrontSide(r)) {
                Add(front[c], m);
            } else if (IsBackSide(r)) {
                Add(back[c], m);
            } else {
                Add(spanning[c], m);
                Add(cuts[m], c);
            }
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
