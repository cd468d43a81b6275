#include <kvx/sequence/internal/failure_rules.h>
#include <kvx/sequence/internal/untraced_search.h>

#include <algorithm>
#include <array>
#include <cassert>

namespace kvx {

namespace {

// The reasons' share of the memory budget: an eighth, but half of a small
// budget (up to 4 MiB). A search past its budget learns more reasons than
// one within it, and one refused costs far more than a sub-list forgotten:
// `CH20R`, 369 reasons within its budget, gives up at three quarters of it
// with an eighth, and is decided in as many attempts with half.
std::size_t ReasonsShare(std::size_t budget) {
    return std::min(budget / 2, std::max(budget / 8, std::size_t{4} << 20));
}

}  // namespace

UntracedSearch::UntracedSearch(const RelationTable& table, std::span<const std::int32_t> list,
                               SearchOptions options)
    : SearchEngine(table, list, std::move(options)),
      pruning_(options_.pruneUnorderable),
      // Reasons only when pruning.
      memory_(words_, options_.memoryBudget - (pruning_ ? ReasonsShare(options_.memoryBudget) : 0)),
      reasons_(words_, pruning_ ? ReasonsShare(options_.memoryBudget) : 0) {
    if (pruning_) crossings_ = FindCrossings(table_, std::span(list_).first(n_));
    reachedSeparator_.assign(crossings_.pairs.size(), MAX_SEARCH_ELEMENTS);
}

std::optional<SequenceTree> UntracedSearch::Build(const ElementSet& set) {
    return WithWords(words_, [&](auto words) { return BuildFor<decltype(words)::value>(set); });
}

template <std::size_t W>
std::optional<SequenceTree> UntracedSearch::BuildFor(const ElementSet& set) {
    const Outcome outcome = Run<W>(set);
    if (!outcome.ok || stats_.stopped) return std::nullopt;
    SequenceTree tree;
    if (!Rebuild<W>(set, tree, -1, false)) return std::nullopt;
    return tree;
}

template <std::size_t W>
UntracedSearch::Outcome UntracedSearch::Run(const ElementSet& set, bool noFreeMembers) {
    const std::uint64_t callsBefore = stats_.calls++;
    if (Empty<W>(set)) return {true, 0, {}};
    // A sub-list is its own reason, with no core (learned_reasons.h).
    const Reason own{set, {}};
    if (stats_.stopped) return {false, 0, own};
    const std::uint64_t hash = HashOf<W>(set);
    if (options_.remember) {
        const SubListMemory::Answer known = memory_.Find<W>(set, hash);
        if (known.known) {
            const bool itself = known.success || known.reason == SubListMemory::NO_REASON;
            return {known.success, known.splitter, itself ? own : reasons_.Get(known.reason)};
        }
    }
    if (pruning_) {
        const std::uint32_t closing = reasons_.Closing<W>(set);
        Reason reason = own;
        if (closing != LearnedReasons::NONE) {
            reason = reasons_.Get(closing);
            ++stats_.closedByReasons;
        } else if (!ProvenToFail<W>(set, noFreeMembers, reason)) {
            if (stats_.stopped) return {false, 0, own};
            return Search<W>(set, hash);
        }
        if (!stats_.stopped) {
            ++stats_.prunedSubLists;
            Remember<W>(set, hash, false, 0, callsBefore, reason);
        }
        return {false, 0, reason};
    }
    if (stats_.stopped) return {false, 0, own};
    return Search<W>(set, hash);
}

template <std::size_t W>
UntracedSearch::Outcome UntracedSearch::Search(const ElementSet& set, std::uint64_t hash) {
    const std::uint64_t callsBefore = stats_.calls - 1;
    const StackHeight ranked(rankStack_);
    const StackHeight reasons(reasonStack_);
    Rank<W>(set);
    const std::size_t rankFrom = ranked.at();
    const std::size_t rankTo = rankStack_.size();
    const Reason own{set, {}};
    for (std::size_t k = rankFrom; k < rankTo; ++k) {
        const std::size_t p = RankedSplitter(k, rankFrom, rankTo);
        ++stats_.attempts;
        if (!Step()) return {false, 0, own};
        Outcome side = Run<W>(Side<W>(set, masks_.front[p], p));
        if (side.ok) side = Run<W>(Side<W>(set, masks_.back[p], p));
        if (stats_.stopped) return {false, 0, own};
        // Nothing is replayed: the outcome and the splitter are all there is to keep.
        if (side.ok) {
            Remember<W>(set, hash, true, p, callsBefore);
            return {true, p, {}};
        }
        if (pruning_) reasonStack_.push_back(side.reason);
    }
    ++stats_.attempts;
    if (!Step()) return {false, 0, own};
    const Reason reason = pruning_ ? ReasonOfSearch<W>(set, rankFrom, rankTo, reasons.at()) : own;
    Remember<W>(set, hash, false, 0, callsBefore, reason);
    return {false, 0, reason};
}

template <std::size_t W>
Reason UntracedSearch::ReasonOfSearch(const ElementSet& set, std::size_t from, std::size_t to,
                                      std::size_t reasonsFrom) {
    std::array<std::uint16_t, MAX_SEARCH_ELEMENTS> attemptOf{};  // of the tried members
    ElementSet tried{};
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t p = rankStack_[k] & POSITION_MASK;
        attemptOf[p] = static_cast<std::uint16_t>(k - from);
        Add(tried, p);
    }
    // Grown from one member: a blocked one, whose cutter may be all it
    // needs, else the tried one of the smallest reason.
    ElementSet seed{};
    const ElementSet blocked = AndNot<W>(set, tried);
    if (!Empty<W>(blocked)) {
        Add(seed, Lowest<W>(blocked));
    } else {
        std::size_t best = from;
        for (std::size_t k = from + 1; k < to; ++k) {
            if (Count<W>(reasonStack_[reasonsFrom + k - from].members) <
                Count<W>(reasonStack_[reasonsFrom + best - from].members)) {
                best = k;
            }
        }
        Add(seed, rankStack_[best] & POSITION_MASK);
    }
    Reason reason;
    const bool grown = GrowReason<W>(
        set, seed, tried,
        [&](std::size_t q) -> const Reason& { return reasonStack_[reasonsFrom + attemptOf[q]]; },
        reason);
    assert(grown);
    (void)grown;
    return reason;
}

template <std::size_t W, typename TriedReason>
bool UntracedSearch::GrowReason(const ElementSet& set, const ElementSet& seed,
                                const ElementSet& tried, TriedReason&& triedReason,
                                Reason& reason) {
    // The part r grows until each of its members is justified as a sound
    // reason asks (learned_reasons.h): a tried one by the reason of the
    // side it failed on, whose core bounds r's core, another by a member
    // of r cutting its plane; and until every member of set that separates
    // two members of r is in r or has its plane cut by a member of r's
    // core. That core is r, cut down to the core of each tried member's
    // reason. Then (r, core) is a sound reason of set.
    masks_.TransposeSides();
    ElementSet& r = reason.members;
    r = ElementSet{};
    ElementSet core = FirstPositions(n_);
    ElementSet inFront{};
    ElementSet behind{};
    const auto join = [&](const ElementSet& members) {
        ForEach<W>(AndNot<W>(members, r), [&](std::size_t q) {
            inFront = Or<W>(inFront, masks_.inFrontOf[q]);
            behind = Or<W>(behind, masks_.behind[q]);
        });
        r = Or<W>(r, members);
    };
    join(seed);
    ElementSet justified{};
    for (;;) {
        reason.core = And<W>(core, r);
        const ElementSet excused = Or<W>(r, CutBy<W>(masks_, reason.core, set));
        const ElementSet todo = Or<W>(AndNot<W>(r, justified),
                                      AndNot<W>(And<W>(And<W>(inFront, behind), set), excused));
        if (Empty<W>(todo)) return true;
        bool admissible = false;
        ForEach<W>(todo, [&](std::size_t q) {
            if (admissible) return;
            Add(justified, q);
            ElementSet one{};
            Add(one, q);
            join(one);
            if (Has(tried, q)) {
                const Reason& side = triedReason(q);
                join(side.members);
                core = And<W>(core, side.core);
                return;
            }
            // A cutter in the part already, else the one that brings in the
            // fewest new separators.
            const ElementSet cutters = And<W>(set, masks_.spanning[q]);
            if (Empty<W>(cutters)) {
                admissible = true;
                return;
            }
            if (Intersects<W>(cutters, r)) return;
            std::size_t chosen = Lowest<W>(cutters);
            int fewest = -1;
            ForEach<W>(cutters, [&](std::size_t c) {
                const int fresh =
                    Count<W>(AndNot<W>(And<W>(And<W>(Or<W>(inFront, masks_.inFrontOf[c]),
                                                     Or<W>(behind, masks_.behind[c])),
                                              set),
                                       r));
                if (fewest < 0 || fresh < fewest) {
                    fewest = fresh;
                    chosen = c;
                }
            });
            ElementSet cutter{};
            Add(cutter, chosen);
            join(cutter);
        });
        // An admissible member that was not tried has nothing to show.
        if (admissible) return false;
    }
}

template <std::size_t W>
bool UntracedSearch::ProvenToFail(const ElementSet& set, bool noFreeMembers, Reason& reason) {
    // Each rule's argument is with it; the tree found stays the plain
    // search's, since only sub-lists that have none are failed early.
    ElementSet admissible{};  // in the rest
    const ElementSet rest = noFreeMembers ? set : WithoutFreeMembers<W>(masks_, set, &admissible);
    if (Empty<W>(rest)) return false;
    // The rest has a tree exactly when set has: asked as a sub-list of its
    // own, it is decided once for every set that shrinks to it (and the
    // rules below, run on the rest, run there).
    // Each rule's reason is one of the rest, and so of set: no member
    // dropped from set separates two members of the rest (each has all of
    // it on one side). The rest itself, with no core, when the rule gives
    // nothing smaller; a group whose members' planes are all cut by
    // members of it is its own core.
    reason = {rest, {}};
    const auto blockedGroup = [&](const ElementSet& group) { reason = {group, group}; };
    if (!Same<W>(rest, set)) {
        const Outcome o = Run<W>(rest, true);
        reason = o.reason;
        return !o.ok;
    }
    if (BreaksCrossingRule<W>(crossings_, rest)) {
        // A member cutting its own plane fails alone, a pair with no
        // separator as a pair.
        const ElementSet self = And<W>(rest, crossings_.selfCutting);
        ElementSet group{};
        if (!Empty<W>(self)) {
            Add(group, Lowest<W>(self));
            blockedGroup(group);
            return true;
        }
        for (const CrossingPair& pair : crossings_.pairs) {
            if (Has(rest, pair.a) && Has(rest, pair.b) && !Intersects<W>(rest, pair.separators)) {
                Add(group, pair.a);
                Add(group, pair.b);
                blockedGroup(group);
                break;
            }
        }
        return true;
    }
    if (noFreeMembers) admissible = AndNot<W>(rest, CutPlanes<W>(masks_, rest));
    for (std::size_t k = 0; k < crossings_.pairs.size(); ++k) {
        const CrossingPair& pair = crossings_.pairs[k];
        if (Has(rest, pair.a) && Has(rest, pair.b) &&
            SeparatorsOutOfReach<W>(masks_, rest, admissible, pair, &reachedSeparator_[k])) {
            // Mostly a lost clause: a group of blocked members around the
            // pair that nothing parts, which is a smaller reason.
            ElementSet seed{};
            Add(seed, pair.a);
            Add(seed, pair.b);
            Reason group;
            if (GrowReason<W>(
                    rest, seed, ElementSet{}, [&](std::size_t) -> const Reason& { return reason; },
                    group)) {
                reason = group;
            }
            return true;
        }
    }
    // Parts that must have a tree for the rest to have one: smaller
    // questions, which other sub-lists may share.
    // A pair whose part is all of the rest makes every part that reaches it
    // all of the rest too: those stop growing there.
    ElementSet whole{};
    for (const CrossingPair& pair : crossings_.pairs) {
        if (!Has(rest, pair.a) || !Has(rest, pair.b)) continue;
        ElementSet seed{};
        Add(seed, pair.a);
        Add(seed, pair.b);
        const ElementSet part = SeparationClosure<W>(masks_, rest, seed, whole);
        if (Same<W>(part, rest)) {
            if (Empty<W>(whole)) whole = seed;
            continue;
        }
        const Outcome o = Run<W>(part);
        if (!o.ok) {
            reason = o.reason;
            return true;
        }
        if (stats_.stopped) return true;
    }
    // Groups that no plane relates are decided one by one; when all have
    // trees so has set, and the search proper finds its tree. A part that
    // is all of the rest lies in one group (a group holds the part of any
    // two of its members), so then there is one. Mostly there is one: the
    // groups are copied out of the shared scratch only when there are
    // more, as deciding them reuses it.
    if (Empty<W>(whole) && SplitIntoGroups<W>(masks_, rest, groupScratch_) > 1) {
        const std::vector<ElementSet> groups = groupScratch_;
        for (const ElementSet& group : groups) {
            const Outcome o = Run<W>(group);
            if (!o.ok) {
                reason = o.reason;
                return true;
            }
        }
        return false;
    }
    // The blocked groups, which random clutter seldom has, last.
    ElementSet group{};
    if (HasClosedBlockedGroup<W>(masks_, rest, admissible, &group)) {
        blockedGroup(group);
        return true;
    }
    for (const CrossingPair& pair : crossings_.pairs) {
        if (Has(rest, pair.a) && Has(rest, pair.b) &&
            GrowsIntoClosedBlockedGroup<W>(masks_, rest, pair.a, pair.b, &group)) {
            blockedGroup(group);
            return true;
        }
    }
    return false;
}

template <std::size_t W>
bool UntracedSearch::Rebuild(const ElementSet& set, SequenceTree& tree, std::int32_t parent,
                             bool front) {
    if (Empty<W>(set)) return true;
    const std::uint64_t hash = HashOf<W>(set);
    SubListMemory::Answer known =
        options_.remember ? memory_.Find<W>(set, hash) : SubListMemory::Answer{};
    if (!known.known) {
        // Not kept, or pushed out: searching it again gives the same splitter.
        const Outcome again = Search<W>(set, hash);
        if (stats_.stopped) return false;
        known = {true, again.ok, again.splitter};
    }
    assert(known.success);
    const std::size_t p = known.splitter;
    const auto index = static_cast<std::int32_t>(tree.nodes.size());
    tree.nodes.push_back({list_[p], -1, -1});
    if (parent < 0) {
        tree.root = index;
    } else {
        SequenceTreeNode& above = tree.nodes[static_cast<std::size_t>(parent)];
        (front ? above.front : above.back) = index;
    }
    // At most one node per member, so the recursion is at most the list deep.
    return Rebuild<W>(Side<W>(set, masks_.front[p], p), tree, index, true) &&
           Rebuild<W>(Side<W>(set, masks_.back[p], p), tree, index, false);
}

template <std::size_t W>
void UntracedSearch::Remember(const ElementSet& set, std::uint64_t hash, bool success,
                              std::size_t splitter, std::uint64_t callsBefore,
                              const Reason& reason) {
    if (!options_.remember) return;
    std::uint32_t id = SubListMemory::NO_REASON;
    if (!success && pruning_ && !(Same<W>(reason.members, set) && Empty<W>(reason.core))) {
        id = reasons_.Add<W>(masks_, reason);
    }
    memory_.Insert<W>(set, hash, success, splitter, stats_.calls - callsBefore, id);
    stats_.remembered = memory_.Count();
    stats_.rememberedFailures = memory_.Failures();
    stats_.memoryBytes = memory_.Bytes() + reasons_.Bytes();
    stats_.memoryFull = memory_.Full();
}

}  // namespace kvx
