/*
 * Explains why a list of elements has no partition tree by naming members that already fail among
 * themselves. A look at the crossings alone comes first and can name one or two culprits; when it
 * finds none, sub-lists are put to the caller's search and members are dropped while the rest
 * still fails. Sub-lists are sets of positions in the list, whereas the core and its text name
 * elements, so list[p] translates between the two.
 */
#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/unorderable_core.h>

#include <cassert>

namespace kvx {

namespace {

// A member of the set whose plane cuts the given one: one that the given
// member cuts in return first, since that pair is what a user can see, then
// any other, then the member itself.
std::int32_t CutterIn(const RelationTable& table, const std::vector<std::int32_t>& members,
                      std::int32_t element) {
    const auto e = static_cast<std::size_t>(element);
    std::int32_t other = -1;
    for (const std::int32_t c : members) {
        const auto cc = static_cast<std::size_t>(c);
        // The first index is the element being cut and the second the one whose plane cuts it, so
        // this asks whether c cuts element and the next test asks the reverse.
        if (c == element || table.at(e, cc) != Relation::Spanning) continue;
        if (table.at(cc, e) == Relation::Spanning) return c;
        if (other < 0) other = c;
    }
    if (other >= 0) return other;
    return table.at(e, e) == Relation::Spanning ? element : -1;
}

}  // namespace

std::vector<CoreMember> FindUnseparatedCrossing(const RelationTable& table,
                                                const std::vector<std::int32_t>& list) {
    assert(list.size() <= MAX_SEARCH_ELEMENTS);
    const Crossings crossings = FindCrossings(table, list);
    if (!Empty(crossings.selfCutting)) {
        const std::int32_t a = list[Lowest(crossings.selfCutting)];
        return {{a, a}};
    }
    for (const CrossingPair& pair : crossings.pairs) {
        // While both elements are still in one sub-list, its root must be a separator or one of
        // the pair, and either of the pair cuts the other. Without a separator no root is left.
        if (Empty(pair.separators)) {
            const std::int32_t a = list[pair.a];
            const std::int32_t b = list[pair.b];
            return {{a, b}, {b, a}};
        }
    }
    return {};
}

CoreSearch FindUnorderableCore(const RelationTable& table, SequenceSearch& search,
                               UnorderableCore& core) {
    core = {};
    const std::vector<std::int32_t>& list = search.list();
    // Tested before the quick check, which asserts the same bound.
    if (list.size() > MAX_SEARCH_ELEMENTS) return CoreSearch::Stopped;
    std::vector<CoreMember> quick = FindUnseparatedCrossing(table, list);
    if (!quick.empty()) {
        core.members = std::move(quick);
        core.withoutSearch = true;
        return CoreSearch::Found;
    }

    ElementSet current = search.FullSet();
    if (search.BuildSubset(current)) return CoreSearch::Orderable;
    // BuildSubset gives nothing both for a failure and for a stop, so the flag must be read before
    // the list counts as unorderable.
    if (search.stats().stopped) return CoreSearch::Stopped;

    // One pass that drops nothing proves every remaining member needed; a
    // member kept early may become droppable once others are gone, since
    // ordering is not monotone (a third element can separate a pair).
    bool dropped = true;
    while (dropped && core.reduced) {
        dropped = false;
        for (std::size_t p = 0; p < list.size(); ++p) {
            if (!Has(current, p)) continue;
            const ElementSet trial = Without(current, p);
            const bool orderable = search.BuildSubset(trial).has_value();
            // Must come before the test of orderable: an undecided trial also has no tree and
            // would wrongly drop p. Clearing reduced ends the outer loop too.
            if (search.stats().stopped) {
                core.reduced = false;
                break;
            }
            if (!orderable) {
                // Only sets shown to fail are taken over, so current stays unorderable. From
                // {0,1,2}, if {1,2} has a tree and {0,2} has none, 0 stays, 1 goes and {0} is
                // tried next.
                current = trial;
                dropped = true;
            }
        }
    }

    std::vector<std::int32_t> members;
    for (std::size_t p = 0; p < list.size(); ++p) {
        if (Has(current, p)) members.push_back(list[p]);
    }
    // Needs the finished members list, since a cutter that was dropped must not be named.
    for (const std::int32_t m : members) core.members.push_back({m, CutterIn(table, members, m)});
    return CoreSearch::Found;
}

std::string DescribeUnorderableCore(const UnorderableCore& core) {
    const std::vector<CoreMember>& m = core.members;
    assert(!m.empty());
    std::string text;
    if (m.size() == 1 && m[0].cutBy == m[0].element) {
        text = "element ";
        text += std::to_string(m[0].element);
        text += " cuts its own plane";
    } else if (m.size() == 2 && m[0].cutBy == m[1].element && m[1].cutBy == m[0].element) {
        text = "elements ";
        text += std::to_string(m[0].element);
        text += " and ";
        text += std::to_string(m[1].element);
        text += " cut each other's planes";
    } else {
        text = "these ";
        text += std::to_string(m.size());
        text += " elements cannot be ordered: ";
        for (std::size_t k = 0; k < m.size(); ++k) {
            if (k > 0) text += ", ";
            text += std::to_string(m[k].element);
            if (m[k].cutBy == m[k].element) {
                text += " (cuts its own plane)";
            } else if (m[k].cutBy >= 0) {
                text += " (cut by the plane of ";
                text += std::to_string(m[k].cutBy);
                text += ")";
            }
        }
    }
    if (!core.reduced) text += " (the search stopped before this set could be made smaller)";
    return text;
}

}  // namespace kvx
