/*
 * Finds a small set of list members that no partition tree can order, and puts it into words. The
 * relation table is checked first for a member that cuts itself or a crossing pair that nothing
 * separates. Failing that, the tree search runs on ever smaller subsets, dropping members while
 * the rest stays unorderable. Sets hold positions in the search's list; the result holds the
 * elements found there, each with a member whose plane cuts it, if there is one.
 */
#include "sequence/unorderable_core.h"

namespace kvx {

namespace {

bool Has(const ElementSet& s, std::size_t p) { return ((s[p >> 6] >> (p & 63)) & 1U) != 0; }
ElementSet Without(ElementSet s, std::size_t p) {
    s[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
    return s;
}

bool Separates(Relation a, Relation b) {
    return (IsFrontSide(a) && IsBackSide(b)) || (IsBackSide(a) && IsFrontSide(b));
}

// A member of the set whose plane cuts the given one: one that the given
// member cuts in return first, since that pair is what a user can see, then
// any other, then the member itself.
std::int32_t CutterIn(const RelationTable& table, const std::vector<std::int32_t>& members,
                      std::int32_t element) {
    const auto e = static_cast<std::size_t>(element);
    std::int32_t other = -1;
    for (const std::int32_t c : members) {
        const auto cc = static_cast<std::size_t>(c);
        if (c == element || table.at(e, cc) != Relation::Spanning) continue;
        if (table.at(cc, e) == Relation::Spanning) return c;
        // Kept only as a fallback: if the element spans the planes of 6 and 9 but only 9 spans its
        // plane, 6 is noted here and 9 is returned.
        if (other < 0) other = c;
    }
    if (other >= 0) return other;
    return table.at(e, e) == Relation::Spanning ? element : -1;
}

}  // namespace

std::vector<CoreMember> FindUnseparatedCrossing(const RelationTable& table,
                                                const std::vector<std::int32_t>& list) {
    const auto rel = [&](std::int32_t m, std::int32_t c) {
        return table.at(static_cast<std::size_t>(m), static_cast<std::size_t>(c));
    };
    for (const std::int32_t a : list) {
        if (rel(a, a) == Relation::Spanning) return {{a, a}};
    }
    // Two members that cut each other stay together until a splitter separates them; without one,
    // either must in the end split with the other below it and cut it.
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const std::int32_t a = list[i];
            const std::int32_t b = list[j];
            if (rel(a, b) != Relation::Spanning || rel(b, a) != Relation::Spanning) continue;
            bool separated = false;
            for (const std::int32_t c : list) {
                if (Separates(rel(a, c), rel(b, c))) {
                    separated = true;
                    break;
                }
            }
            if (!separated) return {{a, b}, {b, a}};
        }
    }
    return {};
}

CoreSearch FindUnorderableCore(const RelationTable& table, SequenceSearch& search,
                               UnorderableCore& core) {
    core = {};
    const std::vector<std::int32_t>& list = search.list();
    // An ElementSet has one bit for each of 256 positions, so a longer list is left undecided.
    if (list.size() > MAX_SEARCH_ELEMENTS) return CoreSearch::Stopped;
    std::vector<CoreMember> quick = FindUnseparatedCrossing(table, list);
    if (!quick.empty()) {
        core.members = std::move(quick);
        core.withoutSearch = true;
        return CoreSearch::Found;
    }

    ElementSet current = search.FullSet();
    SequenceTreeNode* unused = nullptr;
    if (search.BuildSubset(current, unused)) return CoreSearch::Orderable;
    // BuildSubset also returns false when stopped, so its false proves something only after this
    // test.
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
            const bool orderable = search.BuildSubset(trial, unused);
            // A stopped trial proves nothing and must not drop p; current stays the last set shown
            // to be unorderable.
            if (search.stats().stopped) {
                core.reduced = false;
                break;
            }
            if (!orderable) {
                // Later positions are tried against the smaller set: from {0, 1, 2}, dropping 0
                // makes the next trial {2}.
                current = trial;
                dropped = true;
            }
        }
    }

    std::vector<std::int32_t> members;
    for (std::size_t p = 0; p < list.size(); ++p) {
        if (Has(current, p)) members.push_back(list[p]);
    }
    // Cutters are sought among the remaining members only, so no dropped element is named.
    for (const std::int32_t m : members) core.members.push_back({m, CutterIn(table, members, m)});
    return CoreSearch::Found;
}

std::string DescribeUnorderableCore(const UnorderableCore& core) {
    const std::vector<CoreMember>& m = core.members;
    std::string text;
    // The short wordings need matching cutters: 3 and 7 naming each other gives "elements 3 and 7
    // cut each other's planes", but if only one names the other, the general list is used.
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
