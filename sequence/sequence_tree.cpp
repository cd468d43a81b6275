/*
 * Decides whether a list of elements can be ordered as a tree: a splitter at the root parts the
 * rest into a front and a back sub-list, decided the same way. Run takes one sub-list, a bit set
 * of list positions, and answers it from memory, by pruning or through Search, which calls Run for
 * the sides and hands its result to Remember. With a trace, a remembered answer goes through
 * Replay, which writes again what the search wrote. The nested calls share depth_, the counters,
 * two stacks and the stopped flag, which unwinds them without a verdict.
 */
#include "sequence/sequence_tree.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace kvx {

namespace {

// Position p is bit p & 63 of word p >> 6: position 70 is bit 6 of word 1.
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
int CountAnd(const ElementSet& a, const ElementSet& b) {
    return std::popcount(a[0] & b[0]) + std::popcount(a[1] & b[1]) + std::popcount(a[2] & b[2]) +
           std::popcount(a[3] & b[3]);
}
bool Intersects(const ElementSet& a, const ElementSet& b) {
    return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// Restores the shared stacks to their height at a call's start, however it returns.
template <typename A, typename B>
class StackMark {
public:
    StackMark(A& a, B& b) : a_(a), b_(b), aSize_(a.size()), bSize_(b.size()) {}
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
    ~StackMark() {
        // Nested calls have already cut the stacks back to their own marks, so this only drops
        // what the marked call itself pushed.
        a_.resize(aSize_);
        b_.resize(bSize_);
    }
    std::size_t first() const { return aSize_; }
    std::size_t second() const { return bSize_; }

private:
    A& a_;
    B& b_;
    std::size_t aSize_;
    std::size_t bSize_;
};

// The capacity v would grow to for extra more elements within bytesLeft
// more bytes (doubling where that fits), or 0 when they do not fit.
template <typename T>
std::size_t GrownCapacity(const std::vector<T>& v, std::size_t extra, std::size_t bytesLeft) {
    const std::size_t need = v.size() + extra;
    if (need <= v.capacity()) return v.capacity();
    // With size and capacity 8, one extra element and bytes for 4 more, affordable is 12: doubling
    // to 16 is cut to 12, which still holds the 9 needed.
    const std::size_t affordable = v.capacity() + bytesLeft / sizeof(T);
    if (need > affordable) return 0;
    return std::min(std::max(need, v.capacity() * 2), affordable);
}

// A ranked candidate: its score above, its position below, so that plain
// integer order is ascending score with ties in list order.
constexpr unsigned POSITION_BITS = 9;
// Score 3 at position 5 packs to 3 * 512 + 5 = 1541, and masking with 511 gives the 5 back.
constexpr std::uint32_t POSITION_MASK = (1U << POSITION_BITS) - 1;

}  // namespace

// The last shift folds the high half into the low one, since the index takes the home slot from
// the low bits and the tag from the high half.
std::uint64_t SequenceSearch::Hash(const ElementSet& s) {
    constexpr std::uint64_t M1 = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t M2 = 0xBF58476D1CE4E5B9ULL;
    std::uint64_t h = (s[0] ^ 0x2545F4914F6CDD1DULL) * M1;
    h = (h ^ (h >> 29) ^ s[1]) * M2;
    h = (h ^ (h >> 29) ^ s[2]) * M1;
    h = (h ^ (h >> 29) ^ s[3]) * M2;
    return h ^ (h >> 32);
}

std::uint32_t SequenceSearch::EntryIndex::Find(const std::vector<Entry>& entries,
                                               const ElementSet& key, std::uint64_t hash) const {
    if (slots_.empty()) return NONE;
    // The slot count is a power of two (16, then doubled), so the mask replaces a division. The
    // probe ends because at least half of the slots stay free.
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.id == NONE) return NONE;
        if (slot.tag == tag && entries[slot.id].key == key) return slot.id;
    }
}

// Must follow the same growth rule as Insert, because Remember sets this cost against the budget
// beforehand. With 16 slots and 8 used, 9 * 2 exceeds 16, so the answer is the size of 32 slots.
std::size_t SequenceSearch::EntryIndex::BytesAfterInsert() const {
    const std::size_t size = slots_.size();
    const bool grows = (used_ + 1) * 2 > size;
    return (grows ? std::max<std::size_t>(16, size * 2) : size) * sizeof(Slot);
}

void SequenceSearch::EntryIndex::Insert(const std::vector<Entry>& entries, std::uint32_t id,
                                        std::uint64_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) {
        // Half full at most, so that a miss ends after a few slots.
        std::vector<Slot> grown(std::max<std::size_t>(16, slots_.size() * 2), Slot{NONE, 0});
        // After the swap grown holds the old slots. They carry only the hash's high half, so each
        // old entry's full hash is computed again from its key.
        slots_.swap(grown);
        for (const Slot& old : grown) {
            if (old.id != NONE) Place(old.id, Hash(entries[old.id].key));
        }
    }
    Place(id, hash);
    ++used_;
}

void SequenceSearch::EntryIndex::Place(std::uint32_t id, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].id != NONE) i = (i + 1) & mask;
    slots_[i] = {id, static_cast<std::uint32_t>(hash >> 32)};
}

SequenceSearch::SequenceSearch(const RelationTable& table, std::span<const std::int32_t> list,
                               TraceWriter* trace, SearchOptions options)
    : table_(table), list_(list.begin(), list.end()), trace_(trace), options_(std::move(options)) {
    // Longer lists are cut here only to keep the masks within an ElementSet; Build refuses them.
    n_ = std::min(list_.size(), MAX_SEARCH_ELEMENTS);
    // Kept trace text may take at most a quarter of the whole budget, leaving the rest for the
    // entries that save searching.
    flatBudget_ = options_.memoryBudget / 4;
    frontMask_.assign(n_, ElementSet{});
    backMask_.assign(n_, ElementSet{});
    spanMask_.assign(n_, ElementSet{});
    const auto rel = [&](std::size_t m, std::size_t c) {
        return table_.at(static_cast<std::size_t>(list_[m]), static_cast<std::size_t>(list_[c]));
    };
    // For each splitter c, every member m lands in exactly one of the three masks, by the relation
    // of m to c. That includes c itself, which is why the search takes the splitter out of both
    // sides.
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
            // In a tree each member is the splitter of some sub-list holding it. One that spans
            // itself can never be that, so no set containing it has a tree.
            if (rel(a, a) == Relation::Spanning) Add(selfSpanning_, a);
            for (std::size_t b = a + 1; b < n_; ++b) {
                // Of two members that span each other, neither can split a sub-list holding both.
                // A third member must first send them to opposite sides; those that can are the
                // pair's separators.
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
        // Setting stopped marks the failure as undecided, not as proof that there is no tree.
        slot = nullptr;
        stats_.stopped = true;
        return false;
    }
    return BuildSubset(FullSet(), slot);
}

bool SequenceSearch::BuildSubset(const ElementSet& positions, SequenceTreeNode*& slot) {
    // Only the stop flag is cleared: what is remembered and the step counters carry over, so
    // maxSteps bounds the sum over successive calls.
    stats_.stopped = false;
    const Outcome outcome = Run(positions, slot);
    if (trace_ != nullptr) trace_->Drain();
    return outcome.ok && !stats_.stopped;
}

// The caller has already counted the attempt. With maxSteps 10 the tenth is counted but not
// carried out, and shouldStop is asked at each multiple of 4096.
bool SequenceSearch::Step() {
    const std::uint64_t steps = stats_.attempts + stats_.replayedAttempts;
    if (options_.maxSteps != 0 && steps >= options_.maxSteps) stats_.stopped = true;
    if ((steps & 4095U) == 0 && options_.shouldStop) {
        stats_.remembered = entries_.size();
        if (options_.shouldStop(stats_)) stats_.stopped = true;
    }
    return !stats_.stopped;
}

// Refuses before counting anything when the sum would reach maxSteps, so that a step-by-step
// replay stops at the exact attempt. If shouldStop ends the search the result is still true, and
// the caller finds stopped set.
bool SequenceSearch::BulkSteps(std::uint64_t steps) {
    const std::uint64_t before = stats_.attempts + stats_.replayedAttempts;
    if (options_.maxSteps != 0 && before + steps >= options_.maxSteps) return false;
    stats_.replayedAttempts += steps;
    // Asked when the steps pass a multiple of 4096, as one by one they would.
    if (options_.shouldStop && ((before + steps) >> 12) != (before >> 12)) {
        stats_.remembered = entries_.size();
        if (options_.shouldStop(stats_)) stats_.stopped = true;
    }
    return true;
}

// Sides are subsets of their set, so a separator absent here cannot turn up further down: the pair
// would stay together until one of them had to split the other.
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
    // Tested before the stop flag and the index: an empty side has a tree, the null one, and its
    // id EMPTY tells a later replay to write just the plus.
    if (Empty(set)) {
        if (trace_ != nullptr) trace_->Plus();
    } else if (stats_.stopped) {
        outcome = {false, NONE};
    } else {
        const std::uint64_t hash = Hash(set);
        const std::uint32_t id = options_.remember ? index_.Find(entries_, set, hash) : NONE;
        if (id != NONE) {
            if (trace_ != nullptr) Replay(id);
            slot = entries_[id].tree;
            // The replay may have been stopped halfway, so a remembered success counts only if the
            // flag is still clear.
            outcome = {entries_[id].success && !stats_.stopped, id};
        } else if (options_.pruneUnorderable && trace_ == nullptr && Unorderable(set)) {
            ++stats_.prunedSubLists;
            outcome = {false, NONE};
        } else {
            outcome = Search(set, hash, slot);
        }
    }
    --depth_;
    return outcome;
}

SequenceSearch::Outcome SequenceSearch::Search(const ElementSet& set, std::uint64_t hash,
                                               SequenceTreeNode*& slot) {
    const StackMark mark(rankStack_, attemptStack_);
    // Taken before the first depth is written, so the kept text covers the whole call. Run has
    // already counted this call, so the difference in calls covers only those below it.
    const TraceMark traceMark = Mark();
    // Within one call neither the list nor the table changes, so the
    // splitters come in one fixed order: each score is computed once.
    for (std::size_t w = 0; w < 4; ++w) {
        // Clearing the lowest set bit each round visits the members in list order.
        for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
            const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            // A splitter must not be spanned by a member of the set, itself included, since that
            // member would belong to neither side.
            if (Intersects(set, spanMask_[c])) continue;
            // The score is the imbalance of the split: 4 members behind and 3 in front give 1.
            // Lower scores sort first, so the most even splits are tried first.
            const auto score = static_cast<std::uint32_t>(
                std::abs(CountAnd(set, backMask_[c]) - CountAnd(set, frontMask_[c])));
            rankStack_.push_back(score << POSITION_BITS | static_cast<std::uint32_t>(c));
        }
    }
    const std::size_t rankFrom = mark.first();
    const std::size_t rankTo = rankStack_.size();
    // Sorts only this call's part of the stack; what lies below rankFrom belongs to the callers,
    // which are still walking it.
    std::sort(rankStack_.begin() + static_cast<std::ptrdiff_t>(rankFrom), rankStack_.end());

    // Indices, not iterators: the nested calls grow the same stacks.
    for (std::size_t k = rankFrom; k < rankTo; ++k) {
        const std::size_t p = rankStack_[k] & POSITION_MASK;
        if (trace_ != nullptr) trace_->Depth(depth_);
        ++stats_.attempts;
        // A stopped search leaves without Remember, since an unfinished sub-list must not be taken
        // for a failure later.
        if (!Step()) return {false, NONE};
        SequenceTreeNode* front = nullptr;
        SequenceTreeNode* back = nullptr;
        // Without the splitter both sides are smaller than set, which is what ends the recursion.
        const Outcome f = Run(Without(And(set, frontMask_[p]), p), front);
        Outcome b{false, NONE};
        // The back is searched only when the front has a tree; otherwise its id stays NONE, and
        // Replay skips it by the same test.
        if (f.ok) b = Run(Without(And(set, backMask_[p]), p), back);
        if (stats_.stopped) return {false, NONE};
        attemptStack_.push_back({static_cast<std::int32_t>(p), f.ok, b.ok, f.id, b.id});
        if (f.ok && b.ok) {
            nodes_.push_back({list_[p], front, back});
            // Parent nodes and remembered entries keep this address, so nodes_ must not move its
            // elements as it grows.
            slot = &nodes_.back();
            // The sign goes out before Remember, which copies the text written so far; after it,
            // the kept trace would lack its ending.
            if (trace_ != nullptr) trace_->Plus();
            return {true, Remember(set, hash, mark.second(), true, slot, traceMark)};
        }
    }
    // Running out of splitters counts as one more attempt, stored with splitter -1 so that a
    // replay gives the same steps and text.
    if (trace_ != nullptr) trace_->Depth(depth_);
    ++stats_.attempts;
    if (!Step()) return {false, NONE};
    attemptStack_.push_back({-1, false, false, NONE, NONE});
    if (trace_ != nullptr) trace_->Minus();
    return {false, Remember(set, hash, mark.second(), false, nullptr, traceMark)};
}

std::uint32_t SequenceSearch::Remember(const ElementSet& set, std::uint64_t hash,
                                       std::size_t attemptsFrom, bool success,
                                       SequenceTreeNode* tree, const TraceMark& mark) {
    if (!options_.remember) return NONE;
    const std::size_t count = attemptStack_.size() - attemptsFrom;
    // Once the budget is spent nothing more is kept; what is kept stays
    // valid, and sub-lists not kept are searched again when met.
    std::size_t left = options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes);
    // Everything the entry needs is priced before anything changes, each cost taken off what is
    // left, so a sub-list is remembered whole or not at all.
    const std::size_t indexGrowth = index_.BytesAfterInsert() - index_.Bytes();
    std::size_t entriesCapacity = 0;
    std::size_t attemptsCapacity = 0;
    if (indexGrowth <= left) {
        left -= indexGrowth;
        entriesCapacity = GrownCapacity(entries_, 1, left);
        left -= (entriesCapacity - std::min(entriesCapacity, entries_.capacity())) * sizeof(Entry);
        attemptsCapacity = GrownCapacity(attempts_, count, left);
    }
    // The last two ids are also ruled out, since EMPTY and NONE are used as marks.
    if (entriesCapacity == 0 || attemptsCapacity == 0 || entries_.size() >= std::size_t{EMPTY}) {
        stats_.memoryFull = true;
        return NONE;
    }
    // Reserving the priced capacities first keeps the insertions below from growing the vectors
    // past the budget by their own rule.
    entries_.reserve(entriesCapacity);
    attempts_.reserve(attemptsCapacity);
    const auto id = static_cast<std::uint32_t>(entries_.size());
    Entry entry{};
    entry.key = set;
    entry.attemptsBegin = static_cast<std::uint32_t>(attempts_.size());
    entry.attemptsCount = static_cast<std::uint32_t>(count);
    entry.success = success;
    entry.tree = tree;
    entry.flat = nullptr;
    attempts_.insert(attempts_.end(),
                     attemptStack_.begin() + static_cast<std::ptrdiff_t>(attemptsFrom),
                     attemptStack_.end());
    entries_.push_back(entry);
    index_.Insert(entries_, id, hash);
    // Must come before KeepTrace, which works out its remaining room from memoryBytes.
    CountMemory();
    KeepTrace(entries_.back(), mark);
    stats_.remembered = entries_.size();
    if (!success) ++stats_.rememberedFailures;
    return id;
}

void SequenceSearch::CountMemory() {
    stats_.flatTraceBytes = flat_.Bytes();
    // Capacities are counted, not sizes, because reserved room is held whether filled or not.
    stats_.memoryBytes = entries_.capacity() * sizeof(Entry) +
                         attempts_.capacity() * sizeof(Attempt) + index_.Bytes() +
                         stats_.flatTraceBytes;
}

SequenceSearch::TraceMark SequenceSearch::Mark() const {
    return {trace_ != nullptr ? trace_->bytesWritten() : 0,
            stats_.attempts + stats_.replayedAttempts, stats_.calls};
}

void SequenceSearch::KeepTrace(Entry& entry, const TraceMark& mark) {
    // What the call just wrote is what any later call on the same sub-list
    // writes, with the depths moved: kept, it is replayed as one copy.
    if (trace_ == nullptr || stats_.stopped) return;
    // The view lies in the writer's buffer, so the text has to be copied out to outlast it. An
    // empty view means there is nothing to keep, and the entry stays valid without it.
    const std::string_view text = trace_->Buffered(mark.bytes);
    if (text.empty() || text.size() > options_.flatTraceLimit) return;
    const std::size_t left =
        std::min(options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes),
                 flatBudget_ - std::min(flatBudget_, flat_.Bytes()));
    char* at = flat_.Allocate(text.size(), left);
    if (at == nullptr) return;
    std::memcpy(at, text.data(), text.size());
    entry.flat = at;
    entry.flatSize = static_cast<std::uint32_t>(text.size());
    // Both are at most the text's length, which fits.
    entry.flatSteps =
        static_cast<std::uint32_t>(stats_.attempts + stats_.replayedAttempts - mark.steps);
    entry.flatCalls = static_cast<std::uint32_t>(stats_.calls - mark.calls);
    // The depth of the sub-list itself; a replay shifts the text by the difference from its own
    // depth.
    entry.flatBase = depth_;
    CountMemory();
}

char* SequenceSearch::FlatTraces::Allocate(std::size_t size, std::size_t bytesLeft) {
    // A block is charged in full when made, so room left in it is used without asking bytesLeft.
    if (!blocks_.empty() && used_ + size <= blockSize_) {
        char* at = blocks_.back().get() + used_;
        used_ += size;
        return at;
    }
    // Blocks grow from small, so that a small model takes little.
    constexpr std::size_t FIRST_BLOCK = std::size_t{64} << 10;
    constexpr std::size_t LARGEST_BLOCK = std::size_t{4} << 20;
    const std::size_t wanted =
        blockSize_ == 0 ? FIRST_BLOCK : std::min(blockSize_ * 2, LARGEST_BLOCK);
    // The first block wants 64 KiB; with 40 KiB left and a text of 2 KiB it becomes 40 KiB. A text
    // larger than bytesLeft makes block exceed it and gives null.
    const std::size_t block = std::max(size, std::min(wanted, bytesLeft));
    if (block > bytesLeft) return nullptr;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
    blockSize_ = block;
    bytes_ += block;
    used_ = size;
    return blocks_.back().get();
}

void SequenceSearch::Replay(std::uint32_t id) {
    // By value: searching a side again may remember more and move the entries.
    const Entry entry = entries_[id];
    if (entry.flat != nullptr && BulkSteps(entry.flatSteps)) {
        const std::string_view text(entry.flat, entry.flatSize);
        // A trace kept at depth 3 and replayed at 5 is shifted by 2; with 4 members its deepest
        // written depth is at most 3 + 4 = 7.
        if (entry.flatBase == depth_) {
            trace_->Text(text);
        } else {
            // No depth in a sub-list's trace lies deeper than its size below its start.
            trace_->ShiftedText(text, depth_ - entry.flatBase,
                                entry.flatBase + CountAnd(entry.key, entry.key));
        }
        stats_.calls += entry.flatCalls;
        ++stats_.flatReplays;
        return;
    }
    const TraceMark mark = Mark();
    for (std::uint32_t k = 0; k < entry.attemptsCount; ++k) {
        // Copied, because a side searched again below may grow attempts_ and move it.
        const Attempt a = attempts_[entry.attemptsBegin + k];
        trace_->Depth(depth_);
        ++stats_.replayedAttempts;
        if (!Step()) return;
        if (a.splitter < 0) {
            trace_->Minus();
            break;
        }
        const auto p = static_cast<std::size_t>(a.splitter);
        ReplayChild(a.front, entry.key, p, frontMask_[p]);
        if (a.frontOk) ReplayChild(a.back, entry.key, p, backMask_[p]);
        // Leaves before KeepTrace, so a trace cut short is not kept as the whole one.
        if (stats_.stopped) return;
        if (a.frontOk && a.backOk) {
            trace_->Plus();
            break;
        }
    }
    // Not kept when first searched (too long then, or the writer had
    // passed it on): perhaps now.
    if (entry.flat == nullptr) KeepTrace(entries_[id], mark);
}

void SequenceSearch::ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                                 const ElementSet& side) {
    if (id == NONE) {
        // Not kept for want of memory: search it again, which prints the same.
        SequenceTreeNode* unused = nullptr;
        // Run raises the depth and counts the call itself, so this path returns before the lines
        // below do the same.
        Run(Without(And(key, side), p), unused);
        return;
    }
    // Matches what Run does on entry, so depths and call counts come out as in the first search.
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

// Counts nodes along the longest path: 0 for no tree, 1 for a single node.
int TreeDepth(const SequenceTreeNode* node) {
    if (node == nullptr) return 0;
    return 1 + std::max(TreeDepth(node->frontChild), TreeDepth(node->backChild));
}

}  // namespace kvx
