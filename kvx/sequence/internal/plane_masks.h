// How the members of a search's list lie against each member's plane, as
// sets of positions: what the search and its failure rules look up.
#pragma once

#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/element_set.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kvx {

struct PlaneMasks {
    // Indexed by the position of the plane's member.
    std::vector<ElementSet> front;     // members on its front side (itself when it faces so)
    std::vector<ElementSet> back;      // members on its back side
    std::vector<ElementSet> spanning;  // members that cut it (itself when it cuts its own)
    // Indexed by the position of a member: the planes it cuts.
    std::vector<ElementSet> cuts;
    // And the planes it lies in front of and behind (front and back
    // transposed), so that the planes separating members of a group are
    // gathered member by member. Only the failure rules read them, and a
    // list that the crossing rule alone fails never needs them: made on
    // first use, by TransposeSides.
    mutable std::vector<ElementSet> inFrontOf;
    mutable std::vector<ElementSet> behind;

    PlaneMasks() = default;
    // list: elements of table, at most MAX_SEARCH_ELEMENTS.
    PlaneMasks(const RelationTable& table, std::span<const std::int32_t> list);

    // Fills inFrontOf and behind unless they are filled.
    void TransposeSides() const {
        if (inFrontOf.empty() && !front.empty()) FillTransposed();
    }

private:
    void FillTransposed() const;
};

}  // namespace kvx
