// A straightforward tree search for comparison only: every attempt asks
// ChooseSplitter again (scores recomputed, exclusion list scanned), and
// nothing is remembered between attempts. Same trace, result and tree as
// the core search, with none of its shortcuts.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <span>
#include <string>

#include "geometry/relation_table.h"
#include "sequence/sequence_tree.h"

namespace kvx::bench {

class PlainSearch {
public:
    // trace may be null.
    PlainSearch(const RelationTable& table, std::ostream* trace) : table_(table), trace_(trace) {}

    bool Build(std::span<const std::int32_t> list, SequenceTreeNode*& slot);
    std::uint64_t attempts() const { return attempts_; }
    std::uint64_t calls() const { return calls_; }

private:
    const RelationTable& table_;
    std::ostream* trace_;
    std::int32_t depth_ = 0;
    std::uint64_t attempts_ = 0;
    std::uint64_t calls_ = 0;
    std::deque<SequenceTreeNode> nodes_;
};

// A tree written out as "(element front back)", "_" for none: two searches
// built the same tree exactly when these agree.
std::string TreeShape(const SequenceTreeNode* node);

}  // namespace kvx::bench
