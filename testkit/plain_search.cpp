/*
 * Searches for a splitting tree by plain backtracking and writes trees out as text for comparison.
 * Each call picks a splitter, divides the other elements by their relation to it and recurses into
 * the front list, then the back list. When either fails, the splitter is excluded for this call
 * only and another is tried. Calls share the depth, the counters and the stop flag.
 */
#include "testkit/plain_search.h"

#include <vector>

#include "testkit/splitter_choice.h"

namespace kvx::bench {

std::optional<SequenceTree> PlainSearch::Build(std::span<const std::int32_t> list) {
    // Only the stop flag starts afresh; attempts_ and calls_ keep adding up over several builds.
    stopped_ = false;
    SequenceTree tree;
    if (!Build(list, tree, tree.root)) return std::nullopt;
    return tree;
}

bool PlainSearch::Build(std::span<const std::int32_t> list, SequenceTree& tree,
                        std::int32_t& node) {
    ++depth_;
    ++calls_;
    node = -1;
    if (list.empty()) {
        if (trace_ != nullptr) *trace_ << "+ ";
        --depth_;
        return true;
    }
    std::vector<std::int32_t> exclusion;
    while (true) {
        if (trace_ != nullptr) *trace_ << depth_ << ".";
        ++attempts_;
        // The mask is zero at attempts 4096, 8192 and so on, which keeps the callback rare. Once
        // set, the flag is not asked for again.
        if (!stopped_ && (attempts_ & 4095U) == 0 && shouldStop_) stopped_ = shouldStop_();
        if (stopped_) {
            --depth_;
            return false;
        }
        const std::int32_t s = ChooseSplitter(table_, list, exclusion);
        if (s == -1) {
            if (trace_ != nullptr) *trace_ << "- ";
            --depth_;
            return false;
        }
        std::vector<std::int32_t> front;
        std::vector<std::int32_t> back;
        for (const std::int32_t m : list) {
            if (m == s) continue;
            const Relation r = table_.at(static_cast<std::size_t>(m), static_cast<std::size_t>(s));
            (IsFrontSide(r) ? front : back).push_back(m);
        }
        // Nodes of failed attempts are dropped again.
        const std::size_t kept = tree.nodes.size();
        // Locals rather than references into tree.nodes, because the recursion appends to that
        // vector and may move it.
        std::int32_t frontChild = -1;
        std::int32_t backChild = -1;
        if (Build(front, tree, frontChild) && Build(back, tree, backChild)) {
            // Children are appended before their parent, so the root is the last node. A lone
            // element s becomes {s, -1, -1} and, at depth 1, traces "1.+ + + ".
            node = static_cast<std::int32_t>(tree.nodes.size());
            tree.nodes.push_back({s, frontChild, backChild});
            if (trace_ != nullptr) *trace_ << "+ ";
            --depth_;
            return true;
        }
        tree.nodes.resize(kept);
        // A stop is no verdict on s, so it is passed up without a further try.
        if (stopped_) {
            --depth_;
            return false;
        }
        exclusion.push_back(s);
    }
}

namespace {

// Element 1 with only element 0 in front gives "(1 (0 _ _) _)".
std::string ShapeBelow(const SequenceTree& tree, std::int32_t node) {
    if (node < 0) return "_";
    const SequenceTreeNode& n = tree.at(node);
    std::string s = "(";
    s += std::to_string(n.element);
    s += ' ';
    s += ShapeBelow(tree, n.front);
    s += ' ';
    s += ShapeBelow(tree, n.back);
    s += ')';
    return s;
}

}  // namespace

std::string TreeShape(const SequenceTree& tree) { return ShapeBelow(tree, tree.root); }

std::string TreeShape(const std::optional<SequenceTree>& tree) {
    return tree ? TreeShape(*tree) : "_";
}

}  // namespace kvx::bench
