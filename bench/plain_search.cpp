/*
 * Searches recursively for a splitter order and renders the resulting tree as text. Build splits
 * the list at the chosen element, solves the front and then the back, and retries with that
 * element excluded if either fails. The tree it hands out points into nodes_, so it lives only as
 * long as the PlainSearch.
 */
#include "bench/plain_search.h"

#include <vector>

#include "sequence/splitter_choice.h"

namespace kvx::bench {

bool PlainSearch::Build(std::span<const std::int32_t> list, SequenceTreeNode*& slot) {
    ++depth_;
    ++calls_;
    slot = nullptr;
    if (list.empty()) {
        if (trace_ != nullptr) *trace_ << "+ ";
        --depth_;
        return true;
    }
    std::vector<std::int32_t> exclusion;
    while (true) {
        if (trace_ != nullptr) *trace_ << depth_ << ".";
        ++attempts_;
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
        SequenceTreeNode* frontChild = nullptr;
        SequenceTreeNode* backChild = nullptr;
        if (Build(front, frontChild) && Build(back, backChild)) {
            // A deque's push_back leaves earlier elements in place, so child pointers stay valid;
            // a vector could move them.
            nodes_.push_back({s, frontChild, backChild});
            slot = &nodes_.back();
            if (trace_ != nullptr) *trace_ << "+ ";
            --depth_;
            return true;
        }
        // The exclusion holds for this call only.
        exclusion.push_back(s);
    }
}

// Element 3 with only 1 in front gives "(3 (1 _ _) _)".
std::string TreeShape(const SequenceTreeNode* node) {
    if (node == nullptr) return "_";
    std::string s = "(";
    s += std::to_string(node->element);
    s += ' ';
    s += TreeShape(node->frontChild);
    s += ' ';
    s += TreeShape(node->backChild);
    s += ')';
    return s;
}

}  // namespace kvx::bench
