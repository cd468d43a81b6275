#include "sequence/sequence_tree.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace kvx {

namespace {

bool Has(const ElementSet& s, std::size_t p) { return (s[p >> 6] >> (p & 63)) & 1U; }
void Add(ElementSet& s, std::size_t p) { s[p >> 6] |= std::uint64_t{1} << (p & 63); }
bool Empty(const ElementSet& s) { return (s[0] | s[1] | s[2] | s[3]) == 0; }
ElementSet And(const ElementSet& a, const ElementSet& b) {
    return {a[0] & b[0], a[1] & b[1], a[2] & b[2], a[3] & b[3]};
}
ElementSet Without(ElementSet s, std::size_t p) {
    s[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
    return s;
}
int Count(const ElementSet& s) {
    return std::popcount(s[0]) + std::popcount(s[1]) + std::popcount(s[2]) + std::popcount(s[3]);
}
bool Intersects(const ElementSet& a, const ElementSet& b) { return !Empty(And(a, b)); }

// Rough heap cost of one remembered sub-list, hash node included.
constexpr std::size_t ENTRY_OVERHEAD = 64;

}  // namespace

std::size_t SequenceSearch::SetHash::operator()(const ElementSet& s) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (const std::uint64_t w : s) {
        h ^= w + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
}

SequenceSearch::SequenceSearch(const RelationTable& table, std::span<const std::int32_t> list,
                               TraceWriter* trace, SearchOptions options)
    : table_(table), list_(list.begin(), list.end()), trace_(trace), options_(std::move(options)) {
    n_ = std::min(list_.size(), MAX_SEARCH_ELEMENTS);
    frontMask_.assign(n_, ElementSet{});
    backMask_.assign(n_, ElementSet{});
    spanMask_.assign(n_, ElementSet{});
    const auto rel = [&](std::size_t m, std::size_t c) {
        return table_.at(static_cast<std::size_t>(list_[m]), static_cast<std::size_t>(list_[c]));
    };
    for (std::size_t c = 0; c < n_; ++c) {
        for (std::size_t m = 0; m < n_; ++m) {
            const Relation r = rel(m, c);
            if (IsFrontSide(r)) {
                Add(frontMask_[c], m);
            } else if (IsBackSide(r)) {
                Add(backMask_[c], m);
            } else {
                Add(spanMask_[c], m);
            }
        }
    }
    if (options_.pruneUnorderable) {
        for (std::size_t a = 0; a < n_; ++a) {
            if (rel(a, a) == Relation::Spanning) Add(selfSpanning_, a);
            for (std::size_t b = a + 1; b < n_; ++b) {
                if (rel(a, b) != Relation::Spanning || rel(b, a) != Relation::Spanning) continue;
                Pair pair{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), {}};
                for (std::size_t c = 0; c < n_; ++c) {
                    const Relation ra = rel(a, c);
                    const Relation rb = rel(b, c);
                    if ((IsFrontSide(ra) && IsBackSide(rb)) ||
                        (IsBackSide(ra) && IsFrontSide(rb))) {
                        Add(pair.separators, c);
                    }
                }
                unorderablePairs_.push_back(pair);
            }
        }
    }
}

ElementSet SequenceSearch::FullSet() const {
    ElementSet s{};
    for (std::size_t p = 0; p < n_; ++p) Add(s, p);
    return s;
}

bool SequenceSearch::Build(SequenceTreeNode*& slot) {
    if (list_.size() > MAX_SEARCH_ELEMENTS) {
        slot = nullptr;
        stats_.stopped = true;
        return false;
    }
    return BuildSubset(FullSet(), slot);
}

bool SequenceSearch::BuildSubset(const ElementSet& positions, SequenceTreeNode*& slot) {
    stats_.stopped = false;
    const Outcome outcome = Run(positions, slot);
    if (trace_ != nullptr) trace_->Drain();
    return outcome.ok && !stats_.stopped;
}

bool SequenceSearch::Step() {
    const std::uint64_t steps = stats_.attempts + stats_.replayedAttempts;
    if (options_.maxSteps != 0 && steps >= options_.maxSteps) stats_.stopped = true;
    if ((steps & 4095U) == 0 && options_.shouldStop) {
        stats_.remembered = entries_.size();
        if (options_.shouldStop(stats_)) stats_.stopped = true;
    }
    return !stats_.stopped;
}

bool SequenceSearch::Unorderable(const ElementSet& set) const {
    if (Intersects(set, selfSpanning_)) return true;
    for (const Pair& p : unorderablePairs_) {
        if (Has(set, static_cast<std::size_t>(p.a)) && Has(set, static_cast<std::size_t>(p.b)) &&
            !Intersects(set, p.separators)) {
            return true;
        }
    }
    return false;
}

SequenceSearch::Outcome SequenceSearch::Run(const ElementSet& set, SequenceTreeNode*& slot) {
    ++depth_;
    ++stats_.calls;
    slot = nullptr;
    Outcome outcome{true, EMPTY};
    if (Empty(set)) {
        if (trace_ != nullptr) trace_->Plus();
    } else if (stats_.stopped) {
        outcome = {false, NONE};
    } else if (const auto found = options_.remember ? index_.find(set) : index_.end();
               found != index_.end()) {
        const std::uint32_t id = found->second;
        if (trace_ != nullptr) Replay(id);
        slot = entries_[id].tree;
        outcome = {entries_[id].success && !stats_.stopped, id};
    } else if (options_.pruneUnorderable && trace_ == nullptr && Unorderable(set)) {
        ++stats_.prunedSubLists;
        outcome = {false, NONE};
    } else {
        outcome = Search(set, slot);
    }
    --depth_;
    return outcome;
}

SequenceSearch::Outcome SequenceSearch::Search(const ElementSet& set, SequenceTreeNode*& slot) {
    // Within one call neither the list nor the table changes, so the
    // splitters come in one fixed order: each score is computed once.
    std::vector<std::pair<int, std::int32_t>> ranked;  // (score, position)
    for (std::size_t c = 0; c < n_; ++c) {
        if (!Has(set, c) || Intersects(set, spanMask_[c])) continue;
        ranked.emplace_back(
            std::abs(Count(And(set, backMask_[c])) - Count(And(set, frontMask_[c]))),
            static_cast<std::int32_t>(c));
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Attempt> attempts;
    attempts.reserve(ranked.size() + 1);
    for (const auto& [score, c] : ranked) {
        (void)score;
        if (trace_ != nullptr) trace_->Depth(depth_);
        ++stats_.attempts;
        if (!Step()) return {false, NONE};
        const auto p = static_cast<std::size_t>(c);
        SequenceTreeNode* front = nullptr;
        SequenceTreeNode* back = nullptr;
        const Outcome f = Run(Without(And(set, frontMask_[p]), p), front);
        Outcome b{false, NONE};
        if (f.ok) b = Run(Without(And(set, backMask_[p]), p), back);
        if (stats_.stopped) return {false, NONE};
        attempts.push_back({c, f.ok, b.ok, f.id, b.id});
        if (f.ok && b.ok) {
            nodes_.push_back({list_[p], front, back});
            slot = &nodes_.back();
            if (trace_ != nullptr) trace_->Plus();
            return {true, Remember(set, attempts, true, slot)};
        }
    }
    if (trace_ != nullptr) trace_->Depth(depth_);
    ++stats_.attempts;
    if (!Step()) return {false, NONE};
    attempts.push_back({-1, false, false, NONE, NONE});
    if (trace_ != nullptr) trace_->Minus();
    return {false, Remember(set, attempts, false, nullptr)};
}

std::uint32_t SequenceSearch::Remember(const ElementSet& set, const std::vector<Attempt>& attempts,
                                       bool success, SequenceTreeNode* tree) {
    if (!options_.remember) return NONE;
    const std::size_t cost = sizeof(Entry) + ENTRY_OVERHEAD + attempts.size() * sizeof(Attempt);
    // Once the budget is spent nothing more is kept; what is kept stays
    // valid, and sub-lists not kept are searched again when met.
    if (stats_.memoryBytes + cost > options_.memoryBudget ||
        entries_.size() >= std::size_t{NONE} - 1) {
        stats_.memoryFull = true;
        return NONE;
    }
    stats_.memoryBytes += cost;
    const auto id = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({set, static_cast<std::uint32_t>(attempts_.size()),
                        static_cast<std::uint32_t>(attempts.size()), success, tree});
    attempts_.insert(attempts_.end(), attempts.begin(), attempts.end());
    index_.emplace(set, id);
    stats_.remembered = entries_.size();
    if (!success) ++stats_.rememberedFailures;
    return id;
}

void SequenceSearch::Replay(std::uint32_t id) {
    const Entry entry = entries_[id];
    for (std::uint32_t k = 0; k < entry.attemptsCount; ++k) {
        const Attempt a = attempts_[entry.attemptsBegin + k];
        trace_->Depth(depth_);
        ++stats_.replayedAttempts;
        if (!Step()) return;
        if (a.splitter < 0) {
            trace_->Minus();
            return;
        }
        const auto p = static_cast<std::size_t>(a.splitter);
        ReplayChild(a.front, Without(And(entry.key, frontMask_[p]), p));
        if (a.frontOk) ReplayChild(a.back, Without(And(entry.key, backMask_[p]), p));
        if (stats_.stopped) return;
        if (a.frontOk && a.backOk) {
            trace_->Plus();
            return;
        }
    }
}

void SequenceSearch::ReplayChild(std::uint32_t id, const ElementSet& set) {
    if (id == NONE) {
        // Not kept for want of memory: search it again, which prints the same.
        SequenceTreeNode* unused = nullptr;
        Run(set, unused);
        return;
    }
    ++depth_;
    ++stats_.calls;
    if (id == EMPTY) {
        trace_->Plus();
    } else {
        Replay(id);
    }
    --depth_;
}

bool BuildSequenceTree(SequenceSearch& search, SequenceTreeNode*& root) {
    return search.Build(root);
}

int TreeDepth(const SequenceTreeNode* node) {
    if (node == nullptr) return 0;
    return 1 + std::max(TreeDepth(node->frontChild), TreeDepth(node->backChild));
}

}  // namespace kvx
