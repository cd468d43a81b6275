#include <kvx/io/memory_prefault.h>
#include <kvx/sequence/internal/failure_rules.h>
#include <kvx/sequence/internal/search_engine.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace kvx {

namespace {

template <std::size_t W>
std::uint64_t Hash(const ElementSet& s) {
    return HashOf<W>(s);
}

// Restores the shared stacks to their height at a call's start, however it returns.
template <typename A, typename B>
class StackMark {
public:
    StackMark(A& a, B& b) : a_(a), b_(b), aSize_(a.size()), bSize_(b.size()) {}
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
    ~StackMark() {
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

// The capacity v would grow to for extra more elements (doubling where
// that fits), or 0 when they do not fit. Growing copies v into a new block
// while the old one is still held, so the whole new block must fit in
// bytesLeft; the growth is taken from bytesLeft.
template <typename T>
std::size_t GrownCapacity(const std::vector<T>& v, std::size_t extra, std::size_t& bytesLeft) {
    const std::size_t need = v.size() + extra;
    if (need <= v.capacity()) return v.capacity();
    const std::size_t affordable = bytesLeft / sizeof(T);
    if (need > affordable) return 0;
    const std::size_t capacity = std::min(std::max(need, v.capacity() * 2), affordable);
    bytesLeft -= (capacity - v.capacity()) * sizeof(T);
    return capacity;
}

// A ranked candidate: its score above, its position below, so that plain
// integer order is ascending score with ties in list order.
constexpr unsigned POSITION_BITS = 9;
constexpr std::uint32_t POSITION_MASK = (1U << POSITION_BITS) - 1;

}  // namespace

template <std::size_t W>
std::uint32_t SearchEngine::EntryIndex::Find(const std::vector<Entry>& entries,
                                             const ElementSet& key, std::uint64_t hash) const {
    if (slots_.empty()) return NONE;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.id == NONE) return NONE;
        if (slot.tag == tag && Same<W>(entries[slot.id].key, key)) return slot.id;
    }
}

std::size_t SearchEngine::EntryIndex::BytesAfterInsert() const {
    const std::size_t size = slots_.size();
    const bool grows = (used_ + 1) * 2 > size;
    return (grows ? std::max<std::size_t>(16, size * 2) : size) * sizeof(Slot);
}

void SearchEngine::EntryIndex::Insert(const std::vector<Entry>& entries) {
    if ((used_ + 1) * 2 > slots_.size()) {
        // Half full at most, so that a miss ends after a few slots.
        std::vector<Slot> grown(std::max<std::size_t>(16, slots_.size() * 2), Slot{NONE, 0});
        slots_.swap(grown);
        for (const Slot& old : grown) {
            if (old.id != NONE) Place(old.id, entries[old.id].hash);
        }
    }
    Place(static_cast<std::uint32_t>(entries.size() - 1), entries.back().hash);
    ++used_;
}

void SearchEngine::EntryIndex::Reserve(std::size_t slots) {
    if (used_ == 0 && slots_.size() < slots) slots_.assign(std::bit_ceil(slots), Slot{NONE, 0});
}

void SearchEngine::EntryIndex::Place(std::uint32_t id, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].id != NONE) i = (i + 1) & mask;
    slots_[i] = {id, static_cast<std::uint32_t>(hash >> 32)};
}

SearchEngine::SearchEngine(const RelationTable& table, std::span<const std::int32_t> list,
                           TraceWriter* trace, SearchOptions options)
    : table_(table),
      list_(list.begin(), list.end()),
      trace_(trace),
      options_(std::move(options)),
      quiet_(std::max<std::size_t>(1, (std::min(list.size(), MAX_SEARCH_ELEMENTS) + 63) / 64),
             options_.memoryBudget) {
    n_ = std::min(list_.size(), MAX_SEARCH_ELEMENTS);
    words_ = std::max<std::size_t>(1, (n_ + 63) / 64);
    flatBudget_ = options_.memoryBudget / 4;
    // Room for what a small model remembers, within the budget, so that
    // it is not reached by many small steps of growth.
    if (trace_ != nullptr && options_.remember &&
        options_.memoryBudget >= (std::size_t{256} << 10)) {
        const std::size_t entries = std::min<std::size_t>(256, 4 * n_ + 16);
        entries_.reserve(entries);
        attempts_.reserve(4 * entries);
        index_.Reserve(2 * entries);
        CountMemory();
    }
    masks_ = PlaneMasks(table_, std::span(list_).first(n_));
    // Pruning changes the trace, so it is only for searches without one.
    pruning_ = options_.pruneUnorderable && trace_ == nullptr;
    if (pruning_) crossings_ = FindCrossings(table_, std::span(list_).first(n_));
}

ElementSet SearchEngine::FullSet() const { return FirstPositions(n_); }

SearchEngine::~SearchEngine() {
    if (trace_ != nullptr) trace_->Drain();
}

std::optional<SequenceTree> SearchEngine::BuildSubset(const ElementSet& positions) {
    if (list_.size() > MAX_SEARCH_ELEMENTS) {
        stats_.stopped = true;
        return std::nullopt;
    }
    stats_.stopped = false;
    // Only positions in the list: the words past it must stay zero.
    const ElementSet full = FullSet();
    ElementSet set{};
    for (std::size_t w = 0; w < set.size(); ++w) set[w] = positions[w] & full[w];
    Outcome outcome{};
    switch (words_) {
        case 1:
            outcome = Run<1>(set);
            break;
        case 2:
            outcome = Run<2>(set);
            break;
        case 3:
            outcome = Run<3>(set);
            break;
        default:
            outcome = Run<4>(set);
            break;
    }
    if (trace_ != nullptr) trace_->Drain();
    if (!outcome.ok || stats_.stopped) return std::nullopt;
    if (trace_ != nullptr) return TreeOf(outcome.tree);
    SequenceTree tree;
    bool rebuilt = false;
    switch (words_) {
        case 1:
            rebuilt = Rebuild<1>(set, tree, -1, false);
            break;
        case 2:
            rebuilt = Rebuild<2>(set, tree, -1, false);
            break;
        case 3:
            rebuilt = Rebuild<3>(set, tree, -1, false);
            break;
        default:
            rebuilt = Rebuild<4>(set, tree, -1, false);
            break;
    }
    if (!rebuilt) return std::nullopt;
    return tree;
}

template <std::size_t W>
bool SearchEngine::Rebuild(const ElementSet& set, SequenceTree& tree, std::int32_t parent,
                           bool front) {
    if (Empty<W>(set)) return true;
    const std::uint64_t hash = Hash<W>(set);
    QuietMemory::Answer known =
        options_.remember ? quiet_.Find<W>(set, hash) : QuietMemory::Answer{};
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
void SearchEngine::RememberQuietly(const ElementSet& set, std::uint64_t hash, bool success,
                                   std::size_t splitter) {
    if (!options_.remember) return;
    quiet_.Insert<W>(set, hash, success, splitter);
    stats_.remembered = quiet_.Count();
    stats_.rememberedFailures = quiet_.Failures();
    stats_.memoryBytes = quiet_.Bytes();
    stats_.memoryFull = quiet_.Full();
}

SequenceTree SearchEngine::TreeOf(std::uint32_t node) const {
    SequenceTree tree;
    if (node == NONE) return tree;
    tree.nodes.reserve(n_);
    // Each pending node with the index of its parent (-1 for the root) and
    // the side it hangs on.
    struct Pending {
        std::uint32_t id;
        std::int32_t parent;
        bool front;
    };
    std::vector<Pending> pending{{node, -1, false}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const auto index = static_cast<std::int32_t>(tree.nodes.size());
        const Node& n = nodes_[p.id];
        tree.nodes.push_back({n.element, -1, -1});
        if (p.parent < 0) {
            tree.root = index;
        } else {
            SequenceTreeNode& parent = tree.nodes[static_cast<std::size_t>(p.parent)];
            (p.front ? parent.front : parent.back) = index;
        }
        if (n.back != NONE) pending.push_back({n.back, index, false});
        if (n.front != NONE) pending.push_back({n.front, index, true});
    }
    return tree;
}

bool SearchEngine::Step() {
    const std::uint64_t steps = stats_.attempts + stats_.replayedAttempts;
    if (options_.maxSteps != 0 && steps >= options_.maxSteps) stats_.stopped = true;
    if ((steps & 4095U) == 0 && options_.shouldStop) {
        if (trace_ != nullptr) stats_.remembered = entries_.size();
        if (options_.shouldStop(stats_)) stats_.stopped = true;
    }
    return !stats_.stopped;
}

bool SearchEngine::BulkSteps(std::uint64_t steps) {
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

template <std::size_t W>
bool SearchEngine::ProvenToFail(const ElementSet& set) {
    // Each rule's argument is with it; the tree found stays the plain
    // search's, since only sub-lists that have none are failed early.
    const ElementSet rest = WithoutFreeMembers<W>(masks_, set);
    if (Empty<W>(rest)) return false;
    if (BreaksCrossingRule<W>(crossings_, rest) || HasClosedBlockedGroup<W>(masks_, rest)) {
        return true;
    }
    for (const CrossingPair& pair : crossings_.pairs) {
        if (Has(rest, pair.a) && Has(rest, pair.b) &&
            GrowsIntoClosedBlockedGroup<W>(masks_, rest, pair.a, pair.b)) {
            return true;
        }
    }
    // Groups that no plane relates are decided one by one; when all have
    // trees so has set, and the search proper finds its tree.
    std::vector<ElementSet> groups;
    if (SplitIntoGroups<W>(masks_, rest, groups) > 1) {
        for (const ElementSet& group : groups) {
            if (!Run<W>(group).ok) return true;
        }
        return false;
    }
    // Parts that must have a tree for the rest to have one: smaller
    // questions, which other sub-lists may share.
    for (const CrossingPair& pair : crossings_.pairs) {
        if (!Has(rest, pair.a) || !Has(rest, pair.b)) continue;
        ElementSet seed{};
        Add(seed, pair.a);
        Add(seed, pair.b);
        const ElementSet part = SeparationClosure<W>(masks_, rest, seed);
        if (!Same<W>(part, rest) && !Run<W>(part).ok) return true;
        if (stats_.stopped) return true;
    }
    // The rest has a tree exactly when set has.
    return !Same<W>(rest, set) && !Run<W>(rest).ok;
}

template <std::size_t W>
SearchEngine::Outcome SearchEngine::Run(const ElementSet& set) {
    ++depth_;
    ++stats_.calls;
    Outcome outcome{true, EMPTY, NONE, 0};
    if (Empty<W>(set)) {
        if (trace_ != nullptr) trace_->Plus();
    } else if (stats_.stopped) {
        outcome = {false, NONE, NONE, 0};
    } else {
        const std::uint64_t hash = Hash<W>(set);
        const QuietMemory::Answer known = trace_ == nullptr && options_.remember
                                              ? quiet_.Find<W>(set, hash)
                                              : QuietMemory::Answer{};
        const std::uint32_t id =
            trace_ != nullptr && options_.remember ? index_.Find<W>(entries_, set, hash) : NONE;
        if (known.known) {
            outcome = {known.success, NONE, NONE, known.splitter};
        } else if (id != NONE) {
            if (trace_ != nullptr) Replay<W>(id);
            outcome = {entries_[id].success && !stats_.stopped, id, entries_[id].tree, 0};
        } else if (pruning_ && ProvenToFail<W>(set)) {
            if (!stats_.stopped) {
                ++stats_.prunedSubLists;
                RememberQuietly<W>(set, hash, false, 0);
                outcome = {false, NONE, NONE, 0};
            } else {
                outcome = {false, NONE, NONE, 0};
            }
        } else if (stats_.stopped) {
            outcome = {false, NONE, NONE, 0};
        } else {
            outcome = Search<W>(set, hash);
        }
    }
    --depth_;
    return outcome;
}

template <std::size_t W>
void SearchEngine::Rank(const ElementSet& set) {
    // Within one call neither the list nor the table changes, so the
    // splitters come in one fixed order: each score is computed once. No
    // member spans an admissible candidate, so what is not in front of its
    // plane is behind it.
    const int members = CountAnd<W>(set, set);
    for (std::size_t w = 0; w < W; ++w) {
        for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
            const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (Intersects<W>(set, masks_.spanning[c])) continue;
            const auto score = static_cast<std::uint32_t>(
                std::abs(members - 2 * CountAnd<W>(set, masks_.front[c])));
            rankStack_.push_back(score << POSITION_BITS | static_cast<std::uint32_t>(c));
        }
    }
}

template <std::size_t W>
SearchEngine::Outcome SearchEngine::Search(const ElementSet& set, std::uint64_t hash) {
    const StackMark mark(rankStack_, attemptStack_);
    const TraceMark traceMark = Mark();
    Rank<W>(set);
    const std::size_t rankFrom = mark.first();
    const std::size_t rankTo = rankStack_.size();
    // Mostly the first splitter succeeds: only its choice is needed, and
    // the rest are sorted when it fails.
    const auto first = rankStack_.begin() + static_cast<std::ptrdiff_t>(rankFrom);
    const auto last = rankStack_.begin() + static_cast<std::ptrdiff_t>(rankTo);
    if (first != last) std::iter_swap(first, std::min_element(first, last));

    // Indices, not iterators: the nested calls grow the same stacks.
    for (std::size_t k = rankFrom; k < rankTo; ++k) {
        if (k == rankFrom + 1) {
            std::sort(rankStack_.begin() + static_cast<std::ptrdiff_t>(k),
                      rankStack_.begin() + static_cast<std::ptrdiff_t>(rankTo));
        }
        const std::size_t p = rankStack_[k] & POSITION_MASK;
        if (trace_ != nullptr) trace_->Depth(depth_);
        ++stats_.attempts;
        if (!Step()) return {false, NONE, NONE, 0};
        const Outcome f = Run<W>(Side<W>(set, masks_.front[p], p));
        Outcome b{false, NONE, NONE, 0};
        if (f.ok) b = Run<W>(Side<W>(set, masks_.back[p], p));
        if (stats_.stopped) return {false, NONE, NONE, 0};
        if (trace_ == nullptr) {
            // Nothing is replayed: the outcome and the splitter are all there is to keep.
            if (f.ok && b.ok) {
                RememberQuietly<W>(set, hash, true, p);
                return {true, NONE, NONE, p};
            }
            continue;
        }
        attemptStack_.push_back({static_cast<std::int32_t>(p), f.ok, b.ok, f.id, b.id});
        if (f.ok && b.ok) {
            const auto node = static_cast<std::uint32_t>(nodes_.size());
            nodes_.push_back({list_[p], f.tree, b.tree});
            if (trace_ != nullptr) trace_->Plus();
            return {true, Remember(set, hash, mark.second(), true, node, traceMark), node, p};
        }
    }
    if (trace_ != nullptr) trace_->Depth(depth_);
    ++stats_.attempts;
    if (!Step()) return {false, NONE, NONE, 0};
    if (trace_ == nullptr) {
        RememberQuietly<W>(set, hash, false, 0);
        return {false, NONE, NONE, 0};
    }
    attemptStack_.push_back({-1, false, false, NONE, NONE});
    trace_->Minus();
    return {false, Remember(set, hash, mark.second(), false, NONE, traceMark), NONE, 0};
}

std::uint32_t SearchEngine::Remember(const ElementSet& set, std::uint64_t hash,
                                     std::size_t attemptsFrom, bool success, std::uint32_t tree,
                                     const TraceMark& mark) {
    if (!options_.remember) return NONE;
    const std::size_t count = attemptStack_.size() - attemptsFrom;
    // Once the budget is spent nothing more is kept; what is kept stays
    // valid, and sub-lists not kept are searched again when met.
    const bool grows = entries_.size() == entries_.capacity() ||
                       attempts_.size() + count > attempts_.capacity() ||
                       index_.BytesAfterInsert() != index_.Bytes();
    if (grows) {
        std::size_t left =
            options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes);
        // Each grows in turn, the index last, each beside its old block.
        const std::size_t entriesCapacity = GrownCapacity(entries_, 1, left);
        const std::size_t attemptsCapacity =
            entriesCapacity == 0 ? 0 : GrownCapacity(attempts_, count, left);
        const bool indexGrows = index_.BytesAfterInsert() != index_.Bytes();
        if (entriesCapacity == 0 || attemptsCapacity == 0 ||
            (indexGrows && index_.BytesAfterInsert() > left) ||
            entries_.size() >= std::size_t{EMPTY}) {
            stats_.memoryFull = true;
            return NONE;
        }
        entries_.reserve(entriesCapacity);
        attempts_.reserve(attemptsCapacity);
    }
    const auto id = static_cast<std::uint32_t>(entries_.size());
    Entry& entry = entries_.emplace_back();
    entry.key = set;
    entry.hash = hash;
    entry.attemptsBegin = static_cast<std::uint32_t>(attempts_.size());
    entry.attemptsCount = static_cast<std::uint32_t>(count);
    entry.success = success;
    entry.tree = tree;
    entry.flat = nullptr;
    entry.renderings = NONE;
    attempts_.insert(attempts_.end(),
                     attemptStack_.begin() + static_cast<std::ptrdiff_t>(attemptsFrom),
                     attemptStack_.end());
    index_.Insert(entries_);
    if (grows) CountMemory();
    KeepTrace(entry, mark);
    stats_.remembered = entries_.size();
    if (!success) ++stats_.rememberedFailures;
    return id;
}

void SearchEngine::CountMemory() {
    stats_.flatTraceBytes = flat_.Bytes();
    stats_.memoryBytes = entries_.capacity() * sizeof(Entry) +
                         attempts_.capacity() * sizeof(Attempt) + index_.Bytes() +
                         renderings_.capacity() * sizeof(Rendering) + nodes_.size() * sizeof(Node) +
                         stats_.flatTraceBytes;
}

SearchEngine::TraceMark SearchEngine::Mark() const {
    return {trace_ != nullptr ? trace_->bytesWritten() : 0,
            stats_.attempts + stats_.replayedAttempts, stats_.calls};
}

void SearchEngine::KeepTrace(Entry& entry, const TraceMark& mark) {
    // What the call just wrote is what any later call on the same sub-list
    // writes, with the depths moved: kept, it is replayed as one copy.
    if (trace_ == nullptr || stats_.stopped) return;
    const std::size_t size = trace_->BufferedSince(mark.bytes);
    if (size == 0 || size > options_.flatTraceLimit) return;
    const std::size_t left =
        std::min(options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes),
                 flatBudget_ - std::min(flatBudget_, flat_.Bytes()));
    char* at = flat_.Allocate(size, left);
    if (at == nullptr) return;
    trace_->CopyBuffered(mark.bytes, at);
    entry.flat = at;
    entry.flatSize = static_cast<std::uint32_t>(size);
    // Both are at most the text's length, which fits.
    entry.flatSteps =
        static_cast<std::uint32_t>(stats_.attempts + stats_.replayedAttempts - mark.steps);
    entry.flatCalls = static_cast<std::uint32_t>(stats_.calls - mark.calls);
    entry.flatBase = depth_;
    CountMemory();
}

char* SearchEngine::FlatTraces::Allocate(std::size_t size, std::size_t bytesLeft) {
    if (!blocks_.empty() && used_ + size <= blockSize_) {
        char* at = blocks_.back().get() + used_;
        used_ += size;
        Prefault(used_);
        return at;
    }
    // Blocks grow from small, so that a small model takes little.
    constexpr std::size_t FIRST_BLOCK = std::size_t{64} << 10;
    constexpr std::size_t LARGEST_BLOCK = std::size_t{4} << 20;
    const std::size_t wanted =
        blockSize_ == 0 ? FIRST_BLOCK : std::min(blockSize_ * 2, LARGEST_BLOCK);
    const std::size_t block = std::max(size, std::min(wanted, bytesLeft));
    if (block > bytesLeft) return nullptr;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
    blockSize_ = block;
    bytes_ += block;
    used_ = size;
    ready_ = 0;
    Prefault(used_);
    return blocks_.back().get();
}

void SearchEngine::FlatTraces::Prefault(std::size_t end) {
    if (end <= ready_) return;
    // Far enough ahead that the calls are few, near enough that a block
    // never used to its end is not made ready to its end.
    constexpr std::size_t STRETCH = std::size_t{256} << 10;
    const std::size_t next = std::min(blockSize_, (end + STRETCH - 1) / STRETCH * STRETCH);
    PrefaultForWriting(blocks_.back().get() + ready_, next - ready_);
    ready_ = next;
}

template <std::size_t W>
void SearchEngine::Replay(std::uint32_t id) {
    // By value: searching a side again may remember more and move the entries.
    const Entry entry = entries_[id];
    if (entry.flat != nullptr && BulkSteps(entry.flatSteps)) {
        const std::string_view text(entry.flat, entry.flatSize);
        if (entry.flatBase == depth_) {
            trace_->Text(text);
        } else {
            // No depth in a sub-list's trace lies deeper than its size below its start.
            const std::int32_t deepest = entry.flatBase + CountAnd<W>(entry.key, entry.key);
            const std::string_view shifted = RenderingHere(id, deepest);
            if (!shifted.empty()) {
                trace_->Text(shifted);
            } else {
                trace_->ShiftedText(text, depth_ - entry.flatBase, deepest);
            }
            ++stats_.shiftedReplays;
        }
        stats_.calls += entry.flatCalls;
        ++stats_.flatReplays;
        return;
    }
    const TraceMark mark = Mark();
    for (std::uint32_t k = 0; k < entry.attemptsCount; ++k) {
        const Attempt a = attempts_[entry.attemptsBegin + k];
        trace_->Depth(depth_);
        ++stats_.replayedAttempts;
        if (!Step()) return;
        if (a.splitter < 0) {
            trace_->Minus();
            break;
        }
        const auto p = static_cast<std::size_t>(a.splitter);
        ReplayChild<W>(a.front, entry.key, p, masks_.front[p]);
        if (a.frontOk) ReplayChild<W>(a.back, entry.key, p, masks_.back[p]);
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

std::string_view SearchEngine::RenderingHere(std::uint32_t id, std::int32_t deepest) {
    for (std::uint32_t r = entries_[id].renderings; r != NONE; r = renderings_[r].next) {
        if (renderings_[r].depth == depth_) return {renderings_[r].text, renderings_[r].size};
    }
    const Entry& entry = entries_[id];
    const std::string_view text(entry.flat, entry.flatSize);
    shiftScratch_.resize(3 * text.size() + 8);
    char* end = nullptr;
    if (!TraceWriter::RenderShifted(text, depth_ - entry.flatBase, deepest, shiftScratch_.data(),
                                    end)) {
        return {};
    }
    const auto size = static_cast<std::size_t>(end - shiftScratch_.data());
    // Within what kept traces may take, the list of renderings included.
    const std::size_t listGrowth =
        renderings_.size() == renderings_.capacity()
            ? std::max<std::size_t>(16, renderings_.capacity()) * sizeof(Rendering) * 2
            : 0;
    const std::size_t left =
        std::min(options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes),
                 flatBudget_ - std::min(flatBudget_, flat_.Bytes()));
    if (listGrowth + size > left || renderings_.size() >= std::size_t{NONE}) return {};
    char* at = flat_.Allocate(size, left - listGrowth);
    if (at == nullptr) return {};
    std::memcpy(at, shiftScratch_.data(), size);
    renderings_.push_back({at, static_cast<std::uint32_t>(size), depth_, entries_[id].renderings});
    entries_[id].renderings = static_cast<std::uint32_t>(renderings_.size() - 1);
    CountMemory();
    return {at, size};
}

template <std::size_t W>
void SearchEngine::ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                               const ElementSet& side) {
    if (id == NONE) {
        // Not kept for want of memory: search it again, which prints the same.
        Run<W>(Side<W>(key, side, p));
        return;
    }
    ++depth_;
    ++stats_.calls;
    if (id == EMPTY) {
        trace_->Plus();
    } else {
        Replay<W>(id);
    }
    --depth_;
}

}  // namespace kvx
