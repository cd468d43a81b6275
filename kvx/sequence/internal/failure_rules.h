// Rules that decide, without searching, that a sub-list has no tree, or
// shrink it to a smaller one that has a tree exactly when it does.
//
// Words used below: a member is admissible in a list when no member of the
// list cuts its plane (only then can it split the list); a member
// separates two others when they lie on opposite sides of its plane.
#pragma once

#include <kvx/sequence/element_set.h>
#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/plane_masks.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx {

// The planes that members of a group lie in front of, and behind, grown
// as members join: a plane in both separates two members of the group.
template <std::size_t W>
class SeparatingPlanes {
public:
    explicit SeparatingPlanes(const PlaneMasks& masks) : masks_(masks) { masks.TransposeSides(); }
    void Join(const ElementSet& members) {
        ForEach<W>(members, [&](std::size_t q) {
            inFront_ = Or<W>(inFront_, masks_.inFrontOf[q]);
            behind_ = Or<W>(behind_, masks_.behind[q]);
        });
    }
    // The members of s outside group whose planes separate two members of
    // the members joined so far.
    ElementSet Outside(const ElementSet& s, const ElementSet& group) const {
        return AndNot<W>(And<W>(And<W>(inFront_, behind_), s), group);
    }

private:
    const PlaneMasks& masks_;
    ElementSet inFront_{};
    ElementSet behind_{};
};

// The members of s whose planes a member of s cuts: those not admissible
// in s. Gathered from what each member cuts, one union per member.
template <std::size_t W>
ElementSet CutPlanes(const PlaneMasks& masks, const ElementSet& s) {
    ElementSet cut{};
    ForEach<W>(s, [&](std::size_t m) { cut = Or<W>(cut, masks.cuts[m]); });
    return And<W>(cut, s);
}

// Drops, while there are any, groups of members that are admissible in
// what is left and each have all of it outside the group on one side of
// their plane. A lone such member is the simplest group; members that
// share one plane and face the same way, say, make one together.
//
// Why the rest has a tree exactly when the list has: no member of the
// group cuts another's plane, so the group has a tree (any member splits
// the others cleanly). If the rest has one, put the group's tree above
// it: the rest lies on one side of each node's plane, follows those sides
// down to one empty place and has its tree put there; every group member
// stays admissible, as nothing in the list cuts it. If the list has a
// tree, at each node whose splitter is in the group the rest lies on one
// side, so the other child holds group members only; putting the first
// child in the node's place, all the way down, leaves a tree of the rest,
// since every other node only loses members, which keeps its splitter
// admissible and its sides apart.
template <std::size_t W>
ElementSet WithoutFreeMembers(const PlaneMasks& masks, ElementSet s,
                              ElementSet* admissible = nullptr) {
    // Dropping a group leaves admissible what was, and may make admissible
    // what its members cut: only those are looked at again.
    ElementSet free = AndNot<W>(s, CutPlanes<W>(masks, s));
    for (;;) {
        if (admissible != nullptr) *admissible = free;
        ElementSet group = free;
        // The largest such group: drop members that see what is outside on
        // both sides until none does (dropping one only grows the outside).
        for (bool dropped = true; dropped && !Empty<W>(group);) {
            dropped = false;
            const ElementSet outside = AndNot<W>(s, group);
            ForEach<W>(group, [&](std::size_t p) {
                if (Intersects<W>(outside, masks.front[p]) &&
                    Intersects<W>(outside, masks.back[p])) {
                    Remove(group, p);
                    dropped = true;
                }
            });
        }
        if (Empty<W>(group)) return s;
        s = AndNot<W>(s, group);
        free = AndNot<W>(free, group);
        ElementSet cut{};
        ForEach<W>(group, [&](std::size_t g) { cut = Or<W>(cut, masks.cuts[g]); });
        ForEach<W>(AndNot<W>(And<W>(cut, s), free), [&](std::size_t c) {
            if (!Intersects<W>(s, masks.spanning[c])) Add(free, c);
        });
    }
}

// True when s holds a group of members each of whose planes some member of
// the group cuts, and no member of s outside the group separates two of
// its members: then s has no tree.
//
// Why: in a tree of s take the deepest node whose sub-list still holds the
// whole group. Its splitter is not in the group (a member of the group,
// all present, cuts its plane), and its two sides each miss a member of
// the group, so it separates two of them: a member outside the group does.
//
// The groups tried: take the members of s whose planes a member cuts,
// drop those whose planes only dropped members cut until none is left to
// drop, and split what stays where no member cuts another's plane.
//
// found, when given, is set to the group: it has no tree of its own (no
// member is admissible in it), so it is a reason of s (learned_reasons.h).
template <std::size_t W>
bool HasClosedBlockedGroup(const PlaneMasks& masks, const ElementSet& s,
                           const ElementSet& admissible, ElementSet* found = nullptr) {
    ElementSet blocked = s;
    for (ElementSet cut = AndNot<W>(s, admissible); !Same<W>(cut, blocked);) {
        blocked = cut;
        cut = CutPlanes<W>(masks, blocked);
    }
    while (!Empty<W>(blocked)) {
        // The group of the lowest member: everything joined to it by cuts.
        ElementSet group{};
        Add(group, Lowest<W>(blocked));
        for (ElementSet fresh = group; !Empty<W>(fresh);) {
            ElementSet reached{};
            ForEach<W>(fresh, [&](std::size_t p) {
                reached = Or<W>(reached, Or<W>(masks.spanning[p], masks.cuts[p]));
            });
            fresh = AndNot<W>(And<W>(reached, blocked), group);
            group = Or<W>(group, fresh);
        }
        blocked = AndNot<W>(blocked, group);
        SeparatingPlanes<W> separating(masks);
        separating.Join(group);
        if (Empty<W>(separating.Outside(s, group))) {
            if (found != nullptr) *found = group;
            return true;
        }
    }
    return false;
}
template <std::size_t W>
bool HasClosedBlockedGroup(const PlaneMasks& masks, const ElementSet& s) {
    return HasClosedBlockedGroup<W>(masks, s, AndNot<W>(s, CutPlanes<W>(masks, s)));
}

// True when a group as in HasClosedBlockedGroup grows from the pair a, b
// of s, which cut each other's planes: every member of the group whose
// plane no member of it cuts takes in a member of s that does (one it
// cuts in return first), and every member of s outside the group that
// separates two of its members joins it, until neither is left, or a
// member joins whose plane nothing in s cuts. The group then fails s for
// the same reason, and found, when given, is set to it.
template <std::size_t W>
bool GrowsIntoClosedBlockedGroup(const PlaneMasks& masks, const ElementSet& s, std::size_t a,
                                 std::size_t b, ElementSet* found = nullptr) {
    ElementSet group{};
    Add(group, a);
    Add(group, b);
    // Members join only: the planes separating members of the group are
    // gathered from the members that joined since the last look.
    SeparatingPlanes<W> separating(masks);
    ElementSet joined{};
    // Members whose planes a member of the group cuts stay so as it grows:
    // each pass looks only at the others.
    ElementSet blocked{};
    for (;;) {
        for (bool added = true; added;) {
            added = false;
            bool blockable = true;
            // Word by word as the group grows, as ForEach over it would: a
            // member added in a later word is looked at in the same pass.
            for (std::size_t w = 0; w < W && blockable; ++w) {
                for (std::uint64_t bits = group[w] & ~blocked[w]; bits != 0 && blockable;
                     bits &= bits - 1) {
                    const std::size_t p = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    if (Intersects<W>(group, masks.spanning[p])) {
                        Add(blocked, p);
                        continue;
                    }
                    const ElementSet cutters = And<W>(s, masks.spanning[p]);
                    if (Empty<W>(cutters)) {
                        blockable = false;
                        break;
                    }
                    const ElementSet mutual = And<W>(cutters, masks.cuts[p]);
                    Add(group, Lowest<W>(Empty<W>(mutual) ? cutters : mutual));
                    added = true;
                }
            }
            if (!blockable) return false;
        }
        separating.Join(AndNot<W>(group, joined));
        joined = group;
        const ElementSet joining = separating.Outside(s, group);
        if (Empty<W>(joining)) {
            if (found != nullptr) *found = group;
            return true;
        }
        group = Or<W>(group, joining);
    }
}

// R of SeparatorsOutOfReach: the members of s that splitters keeping some
// members together can leave out, and the splitters that do. keepFront and
// keepBack: the members of s (none of those kept) with all the kept
// members in front of their planes, and behind. Grown until it holds goal,
// or nothing joins.
struct LeftOut {
    ElementSet members;
    ElementSet splitters;
};
template <std::size_t W>
LeftOut LeftOutKeeping(const PlaneMasks& masks, const ElementSet& s, const ElementSet& admissible,
                       const ElementSet& keepFront, const ElementSet& keepBack,
                       const ElementSet& goal) {
    const ElementSet candidates = Or<W>(keepFront, keepBack);
    // Those admissible in s join first, without looking.
    const ElementSet first = And<W>(candidates, admissible);
    ElementSet waiting = AndNot<W>(candidates, first);
    ElementSet present = AndNot<W>(s, first);  // what is not left out yet
    ForEach<W>(first, [&](std::size_t q) {
        present = AndNot<W>(present, Has(keepFront, q) ? masks.back[q] : masks.front[q]);
    });
    for (bool grew = !Empty<W>(first); grew && Intersects<W>(goal, present);) {
        grew = false;
        ForEach<W>(waiting, [&](std::size_t q) {
            if (Intersects<W>(present, masks.spanning[q])) return;
            Remove(waiting, q);
            Remove(present, q);
            present = AndNot<W>(present, Has(keepFront, q) ? masks.back[q] : masks.front[q]);
            grew = true;
        });
    }
    return {AndNot<W>(s, present), AndNot<W>(candidates, waiting)};
}

// True when no member of s that separates the crossing pair a, b of s
// (CrossingPair::separators) can be brought to split a sub-list holding
// both: for each such p, the members of s that cut p's plane cannot all be
// left out by splitters that keep a, b and p together. Then s has no tree.
//
// Why: in a tree of s take the deepest node whose sub-list M still holds
// a and b. Its splitter p is neither (each cuts the other's plane), and
// the two sides do not both hold a and b, so p separates them, and p is
// admissible in M: every member of s that cuts p's plane was left out
// above M. Each node above M has a, b and p in its sub-list, so its
// splitter q is admissible there (no member of s still present cuts its
// plane, and none of a, b, p does), has a, b and p on the side towards M,
// and leaves out q and members of s on its other side. Grow a set R from
// nothing: take in each member q of s but a, b and p that has all three
// on one side of its plane and every member of s cutting its plane in R,
// with the members of s on its other side, until nothing joins. Walking
// down from the root, what each node's splitter leaves out joins R, as
// the members cutting its plane were left out higher up; so p's cutters
// are all in R. When for no separator they are, s has no tree.
//
// The simplest case is a lock: a member cutting p's plane whose own plane
// a or b cuts (so it is never a splitter above M), and that no plane of s
// parts from a, b and p, never joins R.
// admissible: the members admissible in s. hint, when given: a separator
// to try first, and on return the one reached, if any (sub-lists met one
// after another mostly reach the same one).
template <std::size_t W>
bool SeparatorsOutOfReach(const PlaneMasks& masks, const ElementSet& s,
                          const ElementSet& admissible, const CrossingPair& pair,
                          std::size_t* hint = nullptr) {
    const ElementSet separators = And<W>(s, pair.separators);
    if (Intersects<W>(separators, admissible)) return false;
    ElementSet pairSet{};
    Add(pairSet, pair.a);
    Add(pairSet, pair.b);
    masks.TransposeSides();
    // Planes of s with a and b in front, and those with both behind.
    const ElementSet inFrontOfPair =
        AndNot<W>(And<W>(And<W>(masks.inFrontOf[pair.a], masks.inFrontOf[pair.b]), s), pairSet);
    const ElementSet behindPair =
        AndNot<W>(And<W>(And<W>(masks.behind[pair.a], masks.behind[pair.b]), s), pairSet);
    // Separators that a or b cuts, or that cut their own planes, are
    // never admissible while a, b and they are all present.
    ElementSet goal{};
    ElementSet viable{};
    ForEach<W>(separators, [&](std::size_t p) {
        const ElementSet cutters = And<W>(s, masks.spanning[p]);
        if (Intersects<W>(cutters, pairSet) || Has(cutters, p)) return;
        Add(viable, p);
        goal = Or<W>(goal, cutters);
    });
    if (Empty<W>(viable)) return true;
    // Splitters that keep a, b and p in front of their planes, and behind.
    struct Keeping {
        ElementSet front;
        ElementSet back;
    };
    const auto keeping = [&](std::size_t p) {
        ElementSet self{};
        Add(self, p);
        return Keeping{AndNot<W>(And<W>(inFrontOfPair, masks.inFrontOf[p]), self),
                       AndNot<W>(And<W>(behindPair, masks.behind[p]), self)};
    };
    // Each cutter must be one of those splitters, or lie across one of
    // them from the three: a quick look before R is grown.
    const auto parted = [&](const Keeping& k, const ElementSet& cutters) {
        ElementSet across = Or<W>(k.front, k.back);
        ForEach<W>(k.front, [&](std::size_t q) { across = Or<W>(across, masks.back[q]); });
        ForEach<W>(k.back, [&](std::size_t q) { across = Or<W>(across, masks.front[q]); });
        return Within<W>(cutters, across);
    };
    const auto ownReach = [&](const Keeping& k, const ElementSet& cutters) {
        return Within<W>(cutters,
                         LeftOutKeeping<W>(masks, s, admissible, k.front, k.back, cutters).members);
    };
    if (hint != nullptr && *hint < MAX_SEARCH_ELEMENTS && Has(viable, *hint)) {
        const std::size_t p = *hint;
        const ElementSet cutters = And<W>(s, masks.spanning[p]);
        const Keeping k = keeping(p);
        if (parted(k, cutters) && ownReach(k, cutters)) return false;
        Remove(viable, p);
    }
    // R grown keeping a and b only holds R of every separator p (its
    // splitters keep p too, and leave out the same sides): when it misses
    // p's cutters, p is out of reach; when it holds them and its splitters
    // all keep p as well, they reach p. Grown once, when first needed.
    LeftOut keepingPair{};
    bool grown = false;
    bool reached = false;
    ForEach<W>(viable, [&](std::size_t p) {
        if (reached) return;
        const ElementSet cutters = And<W>(s, masks.spanning[p]);
        const Keeping k = keeping(p);
        if (!parted(k, cutters)) return;
        if (!grown) {
            keepingPair = LeftOutKeeping<W>(masks, s, admissible, inFrontOfPair, behindPair, goal);
            grown = true;
        }
        reached =
            Within<W>(cutters, keepingPair.members) &&
            (Within<W>(keepingPair.splitters, Or<W>(k.front, k.back)) || ownReach(k, cutters));
        if (reached && hint != nullptr) *hint = p;
    });
    return !reached;
}
template <std::size_t W>
bool SeparatorsOutOfReach(const PlaneMasks& masks, const ElementSet& s, const CrossingPair& pair) {
    return SeparatorsOutOfReach<W>(masks, s, AndNot<W>(s, CutPlanes<W>(masks, s)), pair);
}

// The smallest part of s that holds seed and every member of s separating
// two of its members. No member of s outside it separates two of its
// members, so a tree of s gives one of it: each node outside the part has
// all of the part's members below it on one side, and putting that child
// in its place keeps the rest a tree. So when the part has no tree, s has
// none either.
//
// whole: members of s whose closure is known to be all of s (none when
// empty); a part that reaches them all is all of s, and stops growing.
template <std::size_t W>
ElementSet SeparationClosure(const PlaneMasks& masks, const ElementSet& s, ElementSet seed,
                             const ElementSet& whole = ElementSet{}) {
    // Grown from the members just added: each member's planes are looked
    // at once.
    SeparatingPlanes<W> separating(masks);
    for (ElementSet fresh = seed; !Empty<W>(fresh);) {
        if (!Empty<W>(whole) && Within<W>(whole, seed)) return s;
        separating.Join(fresh);
        fresh = separating.Outside(s, seed);
        seed = Or<W>(seed, fresh);
    }
    return seed;
}

// Splits s into groups that no plane relates: no member cuts the plane of
// a member of another group, and none separates two members of another
// group. Fills groups (cleared first) and returns how many there are.
//
// Why s has a tree exactly when every group has one: a tree of s gives
// one of each group, as for SeparationClosure. Given trees of the groups,
// every node of the first group's tree has each other group wholly on one
// side of its plane, and no member of them cuts it; so each other group
// follows those sides down to an empty place in that tree, and there goes
// a tree of the groups that end in that place (made the same way).
template <std::size_t W>
std::size_t SplitIntoGroups(const PlaneMasks& masks, const ElementSet& s,
                            std::vector<ElementSet>& groups) {
    groups.clear();
    ElementSet left = s;
    while (!Empty<W>(left)) {
        // Grown from the members just added: each member's planes, and the
        // planes it lies on either side of, are looked at once.
        ElementSet group{};
        Add(group, Lowest<W>(left));
        SeparatingPlanes<W> separating(masks);
        for (ElementSet fresh = group; !Empty<W>(fresh);) {
            ElementSet reached{};
            ForEach<W>(fresh, [&](std::size_t p) {
                reached = Or<W>(reached, Or<W>(masks.spanning[p], masks.cuts[p]));
            });
            separating.Join(fresh);
            reached = AndNot<W>(Or<W>(And<W>(reached, s), separating.Outside(s, group)), group);
            // A group met again joins this one, its members fresh too.
            for (std::size_t g = 0; g < groups.size();) {
                if (Intersects<W>(groups[g], reached)) {
                    reached = Or<W>(reached, groups[g]);
                    groups[g] = groups.back();
                    groups.pop_back();
                } else {
                    ++g;
                }
            }
            fresh = reached;
            group = Or<W>(group, fresh);
        }
        groups.push_back(group);
        left = AndNot<W>(left, group);
    }
    return groups.size();
}

}  // namespace kvx
