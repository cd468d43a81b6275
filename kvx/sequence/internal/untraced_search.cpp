#include <kvx/sequence/internal/failure_rules.h>
#include <kvx/sequence/internal/untraced_search.h>

#include <cassert>

namespace kvx {

UntracedSearch::UntracedSearch(const RelationTable& table, std::span<const std::int32_t> list,
                               SearchOptions options)
    : SearchEngine(table, list, std::move(options)),
      pruning_(options_.pruneUnorderable),
      memory_(words_, options_.memoryBudget) {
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
    ++stats_.calls;
    if (Empty<W>(set)) return {true, 0};
    if (stats_.stopped) return {false, 0};
    const std::uint64_t hash = HashOf<W>(set);
    if (options_.remember) {
        const SubListMemory::Answer known = memory_.Find<W>(set, hash);
        if (known.known) return {known.success, known.splitter};
    }
    if (pruning_ && ProvenToFail<W>(set, noFreeMembers)) {
        if (!stats_.stopped) {
            ++stats_.prunedSubLists;
            Remember<W>(set, hash, false, 0);
        }
        return {false, 0};
    }
    if (stats_.stopped) return {false, 0};
    return Search<W>(set, hash);
}

template <std::size_t W>
UntracedSearch::Outcome UntracedSearch::Search(const ElementSet& set, std::uint64_t hash) {
    const StackHeight ranked(rankStack_);
    Rank<W>(set);
    const std::size_t rankFrom = ranked.at();
    const std::size_t rankTo = rankStack_.size();
    for (std::size_t k = rankFrom; k < rankTo; ++k) {
        const std::size_t p = RankedSplitter(k, rankFrom, rankTo);
        ++stats_.attempts;
        if (!Step()) return {false, 0};
        const Outcome f = Run<W>(Side<W>(set, masks_.front[p], p));
        const bool ok = f.ok && Run<W>(Side<W>(set, masks_.back[p], p)).ok;
        if (stats_.stopped) return {false, 0};
        // Nothing is replayed: the outcome and the splitter are all there is to keep.
        if (ok) {
            Remember<W>(set, hash, true, p);
            return {true, p};
        }
    }
    ++stats_.attempts;
    if (!Step()) return {false, 0};
    Remember<W>(set, hash, false, 0);
    return {false, 0};
}

template <std::size_t W>
bool UntracedSearch::ProvenToFail(const ElementSet& set, bool noFreeMembers) {
    // Each rule's argument is with it; the tree found stays the plain
    // search's, since only sub-lists that have none are failed early.
    ElementSet admissible{};  // in the rest
    const ElementSet rest = noFreeMembers ? set : WithoutFreeMembers<W>(masks_, set, &admissible);
    if (Empty<W>(rest)) return false;
    // The rest has a tree exactly when set has: asked as a sub-list of its
    // own, it is decided once for every set that shrinks to it (and the
    // rules below, run on the rest, run there).
    if (!Same<W>(rest, set)) return !Run<W>(rest, true).ok;
    if (BreaksCrossingRule<W>(crossings_, rest)) return true;
    if (noFreeMembers) admissible = AndNot<W>(rest, CutPlanes<W>(masks_, rest));
    for (std::size_t k = 0; k < crossings_.pairs.size(); ++k) {
        const CrossingPair& pair = crossings_.pairs[k];
        if (Has(rest, pair.a) && Has(rest, pair.b) &&
            SeparatorsOutOfReach<W>(masks_, rest, admissible, pair, &reachedSeparator_[k])) {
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
        if (!Run<W>(part).ok) return true;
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
            if (!Run<W>(group).ok) return true;
        }
        return false;
    }
    // The blocked groups, which random clutter seldom has, last.
    if (HasClosedBlockedGroup<W>(masks_, rest, admissible)) return true;
    for (const CrossingPair& pair : crossings_.pairs) {
        if (Has(rest, pair.a) && Has(rest, pair.b) &&
            GrowsIntoClosedBlockedGroup<W>(masks_, rest, pair.a, pair.b)) {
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
                              std::size_t splitter) {
    if (!options_.remember) return;
    memory_.Insert<W>(set, hash, success, splitter);
    stats_.remembered = memory_.Count();
    stats_.rememberedFailures = memory_.Failures();
    stats_.memoryBytes = memory_.Bytes();
    stats_.memoryFull = memory_.Full();
}

}  // namespace kvx
