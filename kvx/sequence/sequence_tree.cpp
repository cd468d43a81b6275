/*
 * Puts a small public face on the search engine: SequenceSearch creates an engine and forwards
 * each call to it, so the results and statistics are the engine's own. Measuring a finished tree
 * and releasing pooled memory stand apart from any search object.
 */
#include <kvx/sequence/internal/block_pool.h>
#include <kvx/sequence/internal/search_engine.h>
#include <kvx/sequence/sequence_tree.h>

#include <algorithm>
#include <cassert>

namespace kvx {

namespace {

// A missing child counts 0, so a leaf has depth 1 and a root with a single leaf child has 1 +
// max(1, 0) = 2.
int DepthBelow(const SequenceTree& tree, std::int32_t node) {
    if (node < 0) return 0;
    const SequenceTreeNode& n = tree.at(node);
    return 1 + std::max(DepthBelow(tree, n.front), DepthBelow(tree, n.back));
}

}  // namespace

int TreeDepth(const SequenceTree& tree) {
    // At most one node per element, so the recursion is at most that deep.
    assert(tree.nodes.size() <= MAX_SEARCH_ELEMENTS);
    return DepthBelow(tree, tree.root);
}

SequenceSearch::SequenceSearch(const RelationTable& table, std::span<const std::int32_t> list,
                               TraceWriter* trace, SearchOptions options)
    : engine_(MakeSearchEngine(table, list, trace, std::move(options))) {
#ifndef NDEBUG
    // Compiled only where asserts are active, since otherwise the loop would have nothing to do.
    for (const std::int32_t element : list) {
        assert(element >= 0 && static_cast<std::size_t>(element) < table.size);
    }
#endif
}

SequenceSearch::~SequenceSearch() = default;

// A full build is the subset build over every position, so both take the same path through the
// engine.
std::optional<SequenceTree> SequenceSearch::Build() { return engine_->BuildSubset(FullSet()); }

std::optional<SequenceTree> SequenceSearch::BuildSubset(const ElementSet& positions) {
    return engine_->BuildSubset(positions);
}

const SearchStats& SequenceSearch::stats() const { return engine_->stats(); }

const ReplayStats& SequenceSearch::replayStats() const { return engine_->replayStats(); }

const std::vector<std::int32_t>& SequenceSearch::list() const { return engine_->list(); }

ElementSet SequenceSearch::FullSet() const { return engine_->FullSet(); }

void ReleaseSearchMemory() { BlockPool::OfThisThread().Release(); }

}  // namespace kvx
