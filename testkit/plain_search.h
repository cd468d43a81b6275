// A straightforward tree search for comparison only: every attempt asks
// ChooseSplitter again (scores recomputed, exclusion list scanned), and
// nothing is remembered between attempts. Same trace, result and tree as
// the core search, with none of its shortcuts.
#pragma once

#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/sequence_tree.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>

namespace kvx::bench {

class PlainSearch {
public:
    // trace may be null.
    PlainSearch(const RelationTable& table, std::ostream* trace) : table_(table), trace_(trace) {}

    // The tree of list, or nothing when it has none or the search stopped.
    std::optional<SequenceTree> Build(std::span<const std::int32_t> list);
    // Asked every 4096 attempts; true stops the search (the trace then ends
    // where it stopped).
    void StopWhen(std::function<bool()> shouldStop) { shouldStop_ = std::move(shouldStop); }
    bool stopped() const { return stopped_; }
    std::uint64_t attempts() const { return attempts_; }
    std::uint64_t calls() const { return calls_; }

private:
    // Adds the tree of list to tree; true with node the index of its root
    // (-1 for an empty list).
    bool Build(std::span<const std::int32_t> list, SequenceTree& tree, std::int32_t& node);

    const RelationTable& table_;
    std::ostream* trace_;
    std::int32_t depth_ = 0;
    std::uint64_t attempts_ = 0;
    std::uint64_t calls_ = 0;
    std::function<bool()> shouldStop_;
    bool stopped_ = false;
};

// A tree written out as "(element front back)", "_" for none: two searches
// built the same tree exactly when these agree.
std::string TreeShape(const SequenceTree& tree);
// "_" for no tree, as for an empty one.
std::string TreeShape(const std::optional<SequenceTree>& tree);

}  // namespace kvx::bench
