#include <kvx/sequence/internal/element_set_hash.h>
#include <kvx/sequence/internal/trace_tokens.h>
#include <kvx/sequence/internal/traced_search.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvx {

namespace {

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

}  // namespace

TracedSearch::TracedSearch(const RelationTable& table, std::span<const std::int32_t> list,
                           TraceWriter& trace, SearchOptions options)
    : SearchEngine(table, list, std::move(options)),
      trace_(trace),
      keptText_(options_.prefault),
      keptBudget_(options_.memoryBudget / 4) {
    // Room for what a small model remembers, within the budget, so that
    // it is not reached by many small steps of growth.
    if (options_.remember && options_.memoryBudget >= (std::size_t{256} << 10)) {
        const std::size_t entries = std::min<std::size_t>(256, 4 * n_ + 16);
        entries_.reserve(entries);
        attempts_.reserve(4 * entries);
        index_.Reserve(2 * entries);
        CountMemory();
    }
}

TracedSearch::~TracedSearch() { trace_.Drain(); }

std::optional<SequenceTree> TracedSearch::Build(const ElementSet& set) {
    const Outcome outcome =
        WithWords(words_, [&](auto words) { return Run<decltype(words)::value>(set); });
    trace_.Drain();
    if (!outcome.ok || stats_.stopped) return std::nullopt;
    return TreeOf(outcome.tree);
}

template <std::size_t W>
TracedSearch::Outcome TracedSearch::Run(const ElementSet& set) {
    ++depth_;
    ++stats_.calls;
    Outcome outcome{true, EMPTY, NONE};
    if (Empty<W>(set)) {
        trace_.Plus();
    } else if (stats_.stopped) {
        outcome = {false, NONE, NONE};
    } else {
        const std::uint64_t hash = HashOf<W>(set);
        const std::uint32_t id = options_.remember ? index_.Find<W>(entries_, set, hash) : NONE;
        if (id != NONE) {
            Replay<W>(id);
            outcome = {entries_[id].success && !stats_.stopped, id, entries_[id].tree};
        } else {
            outcome = Search<W>(set, hash);
        }
    }
    --depth_;
    return outcome;
}

template <std::size_t W>
TracedSearch::Outcome TracedSearch::Search(const ElementSet& set, std::uint64_t hash) {
    const StackHeight ranked(rankStack_);
    const StackHeight attempted(attemptStack_);
    const TraceMark traceMark = Mark();
    Rank<W>(set);
    const std::size_t rankFrom = ranked.at();
    const std::size_t rankTo = rankStack_.size();
    for (std::size_t k = rankFrom; k < rankTo; ++k) {
        const std::size_t p = RankedSplitter(k, rankFrom, rankTo);
        trace_.Depth(depth_);
        ++stats_.attempts;
        if (!Step()) return {false, NONE, NONE};
        const Outcome f = Run<W>(Side<W>(set, masks_.front[p], p));
        Outcome b{false, NONE, NONE};
        if (f.ok) b = Run<W>(Side<W>(set, masks_.back[p], p));
        if (stats_.stopped) return {false, NONE, NONE};
        attemptStack_.push_back({static_cast<std::int32_t>(p), f.ok, b.ok, f.id, b.id});
        if (f.ok && b.ok) {
            const auto node = static_cast<std::uint32_t>(nodes_.size());
            nodes_.push_back({list_[p], f.tree, b.tree});
            trace_.Plus();
            return {true, Remember(set, hash, attempted.at(), true, node, traceMark), node};
        }
    }
    trace_.Depth(depth_);
    ++stats_.attempts;
    if (!Step()) return {false, NONE, NONE};
    attemptStack_.push_back({-1, false, false, NONE, NONE});
    trace_.Minus();
    return {false, Remember(set, hash, attempted.at(), false, NONE, traceMark), NONE};
}

template <std::size_t W>
std::uint32_t TracedSearch::EntryIndex::Find(const std::vector<Entry>& entries,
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

std::size_t TracedSearch::EntryIndex::BytesAfterInsert() const {
    const std::size_t size = slots_.size();
    const bool grows = (used_ + 1) * 2 > size;
    return (grows ? std::max<std::size_t>(16, size * 2) : size) * sizeof(Slot);
}

void TracedSearch::EntryIndex::Insert(const std::vector<Entry>& entries) {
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

void TracedSearch::EntryIndex::Reserve(std::size_t slots) {
    if (used_ == 0 && slots_.size() < slots) slots_.assign(std::bit_ceil(slots), Slot{NONE, 0});
}

void TracedSearch::EntryIndex::Place(std::uint32_t id, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].id != NONE) i = (i + 1) & mask;
    slots_[i] = {id, static_cast<std::uint32_t>(hash >> 32)};
}

SequenceTree TracedSearch::TreeOf(std::uint32_t node) const {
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

std::uint32_t TracedSearch::Remember(const ElementSet& set, std::uint64_t hash,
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
    entry.kept.text = nullptr;
    entry.kept.shifted = NONE;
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

void TracedSearch::CountMemory() {
    replay_.keptTraceBytes = keptText_.Bytes();
    stats_.memoryBytes = entries_.capacity() * sizeof(Entry) +
                         attempts_.capacity() * sizeof(Attempt) + index_.Bytes() +
                         shifted_.capacity() * sizeof(ShiftedTrace) + nodes_.size() * sizeof(Node) +
                         replay_.keptTraceBytes;
}

TracedSearch::TraceMark TracedSearch::Mark() const {
    return {trace_.bytesWritten(), stats_.attempts + stats_.replayedAttempts, stats_.calls};
}

void TracedSearch::KeepTrace(Entry& entry, const TraceMark& mark) {
    // What the call just wrote is what any later call on the same sub-list
    // writes, with the depths moved: kept, it is replayed as one copy.
    if (stats_.stopped) return;
    const std::size_t size = trace_.BufferedSince(mark.bytes);
    if (size == 0 || size > options_.flatTraceLimit) return;
    const std::size_t left =
        std::min(options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes),
                 keptBudget_ - std::min(keptBudget_, keptText_.Bytes()));
    char* at = keptText_.Allocate(size, left);
    if (at == nullptr) return;
    trace_.CopyBuffered(mark.bytes, at);
    entry.kept.text = at;
    entry.kept.size = static_cast<std::uint32_t>(size);
    // Both are at most the text's length, which fits.
    entry.kept.steps =
        static_cast<std::uint32_t>(stats_.attempts + stats_.replayedAttempts - mark.steps);
    entry.kept.calls = static_cast<std::uint32_t>(stats_.calls - mark.calls);
    entry.kept.depth = depth_;
    CountMemory();
}

TracedSearch::KeptTraceBlocks::~KeptTraceBlocks() {
    // Largest first: a pool that cannot hold them all keeps those whose
    // pages cost most to make ready again.
    BlockPool& pool = BlockPool::OfThisThread();
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        pool.Give(std::move(*block));
    }
}

char* TracedSearch::KeptTraceBlocks::Allocate(std::size_t size, std::size_t bytesLeft) {
    if (!blocks_.empty() && used_ + size <= blocks_.back().size) {
        char* at = blocks_.back().bytes.get() + used_;
        used_ += size;
        Prefault(used_);
        return at;
    }
    // Blocks grow from small, so that a small model takes little.
    constexpr std::size_t FIRST_BLOCK = std::size_t{64} << 10;
    constexpr std::size_t LARGEST_BLOCK = std::size_t{4} << 20;
    const std::size_t last = blocks_.empty() ? 0 : blocks_.back().size;
    const std::size_t wanted = last == 0 ? FIRST_BLOCK : std::min(last * 2, LARGEST_BLOCK);
    const std::size_t blockSize = std::max(size, std::min(wanted, bytesLeft));
    if (blockSize > bytesLeft) return nullptr;
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(BlockPool::OfThisThread().Take(blockSize));
    bytes_ += blockSize;
    used_ = size;
    Prefault(used_);
    return blocks_.back().bytes.get();
}

void TracedSearch::KeptTraceBlocks::Prefault(std::size_t end) {
    BlockPool::Block& block = blocks_.back();
    if (prefault_ == nullptr || end <= block.ready) return;
    // Far enough ahead that the calls are few, near enough that a block
    // never used to its end is not made ready to its end: a quarter of the
    // block at a time, so that a small model's few kept traces take a few
    // pages of the first block, not all of it.
    constexpr std::size_t LONGEST_STRETCH = std::size_t{256} << 10;
    const std::size_t stretch = std::max<std::size_t>(1, std::min(LONGEST_STRETCH, block.size / 4));
    const std::size_t next = std::min(block.size, (end + stretch - 1) / stretch * stretch);
    prefault_(block.bytes.get() + block.ready, next - block.ready);
    block.ready = next;
}

template <std::size_t W>
void TracedSearch::Replay(std::uint32_t id) {
    // By value: searching a side again may remember more and move the entries.
    const Entry entry = entries_[id];
    if (entry.kept.text != nullptr && BulkSteps(entry.kept.steps)) {
        const std::string_view text(entry.kept.text, entry.kept.size);
        if (entry.kept.depth == depth_) {
            trace_.Text(text);
        } else {
            // No depth in a sub-list's trace lies deeper than its size below its start.
            const std::int32_t deepest = entry.kept.depth + CountAnd<W>(entry.key, entry.key);
            const std::string_view shifted = ShiftedTraceHere(id, deepest);
            if (!shifted.empty()) {
                trace_.Text(shifted);
            } else {
                trace_.ShiftedText(text, depth_ - entry.kept.depth, deepest);
            }
            ++replay_.shiftedReplays;
            const auto digits = [](std::int32_t d) { return d < 10 ? 1 : d < 100 ? 2 : 3; };
            if (digits(depth_) != digits(entry.kept.depth)) ++replay_.shiftedReplaysChangingDigits;
            replay_.deepestShiftedReplay = std::max(replay_.deepestShiftedReplay, depth_);
        }
        stats_.calls += entry.kept.calls;
        ++replay_.flatReplays;
        return;
    }
    const TraceMark mark = Mark();
    for (std::uint32_t k = 0; k < entry.attemptsCount; ++k) {
        const Attempt a = attempts_[entry.attemptsBegin + k];
        trace_.Depth(depth_);
        ++stats_.replayedAttempts;
        if (!Step()) return;
        if (a.splitter < 0) {
            trace_.Minus();
            break;
        }
        const auto p = static_cast<std::size_t>(a.splitter);
        ReplayChild<W>(a.front, entry.key, p, masks_.front[p]);
        if (a.frontOk) ReplayChild<W>(a.back, entry.key, p, masks_.back[p]);
        if (stats_.stopped) return;
        if (a.frontOk && a.backOk) {
            trace_.Plus();
            break;
        }
    }
    // Not kept when first searched (too long then, or the writer had
    // passed it on): perhaps now.
    if (entry.kept.text == nullptr) KeepTrace(entries_[id], mark);
}

std::string_view TracedSearch::ShiftedTraceHere(std::uint32_t id, std::int32_t deepest) {
    for (std::uint32_t r = entries_[id].kept.shifted; r != NONE; r = shifted_[r].next) {
        if (shifted_[r].depth == depth_) return {shifted_[r].text, shifted_[r].size};
    }
    const Entry& entry = entries_[id];
    const std::string_view text(entry.kept.text, entry.kept.size);
    shiftScratch_.resize(3 * text.size() + 8);
    char* end = nullptr;
    if (!TraceWriter::RenderShifted(text, depth_ - entry.kept.depth, deepest, shiftScratch_.data(),
                                    end)) {
        return {};
    }
    const auto size = static_cast<std::size_t>(end - shiftScratch_.data());
    // Within what kept traces may take, the list of shifted copies included.
    const std::size_t listGrowth =
        shifted_.size() == shifted_.capacity()
            ? std::max<std::size_t>(16, shifted_.capacity()) * sizeof(ShiftedTrace) * 2
            : 0;
    const std::size_t left =
        std::min(options_.memoryBudget - std::min(options_.memoryBudget, stats_.memoryBytes),
                 keptBudget_ - std::min(keptBudget_, keptText_.Bytes()));
    if (listGrowth + size > left || shifted_.size() >= std::size_t{NONE}) return {};
    char* at = keptText_.Allocate(size, left - listGrowth);
    if (at == nullptr) return {};
    std::memcpy(at, shiftScratch_.data(), size);
    shifted_.push_back({at, static_cast<std::uint32_t>(size), depth_, entries_[id].kept.shifted});
    entries_[id].kept.shifted = static_cast<std::uint32_t>(shifted_.size() - 1);
    CountMemory();
    return {at, size};
}

template <std::size_t W>
void TracedSearch::ReplayChild(std::uint32_t id, const ElementSet& key, std::size_t p,
                               const ElementSet& side) {
    if (id == NONE) {
        // Not kept for want of memory: search it again, which prints the same.
        Run<W>(Side<W>(key, side, p));
        return;
    }
    ++depth_;
    ++stats_.calls;
    if (id == EMPTY) {
        trace_.Plus();
    } else {
        Replay<W>(id);
    }
    --depth_;
}

}  // namespace kvx
