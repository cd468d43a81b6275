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
    // Indexed by the position of a member: the planes it cuts, and those
    // it lies in front of and behind (front and back transposed), so that
    // the planes separating members of a group are gathered member by member.
    std::vector<ElementSet> cuts;
    std::vector<ElementSet> inFrontOf;
    std::vector<ElementSet> behind;

    PlaneMasks() = default;
    // list: elements of table, at most MAX_SEARCH_ELEMENTS.
    PlaneMasks(const RelationTable& table, std::span<const std::int32_t> list);
};

}  // namespace kvx
