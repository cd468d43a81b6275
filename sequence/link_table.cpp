#include "sequence/link_table.h"

#include <cassert>

namespace kvx {

void FillLinkScratch(const SequenceTree& tree, LinkScratch& scratch) {
    const auto elementOf = [&](std::int32_t node) {
        return node < 0 ? std::int32_t{NO_LINK} : tree.at(node).element;
    };
    for (const SequenceTreeNode& node : tree.nodes) {
        assert(node.element >= 0 && static_cast<std::size_t>(node.element) < scratch.size());
        scratch[static_cast<std::size_t>(node.element)] = {elementOf(node.front),
                                                           elementOf(node.back)};
    }
}

LinkScratch StoreSequenceLinks(const SequenceTree& tree, ModelFile& model) {
    const std::size_t n = model.elements.size();
    LinkScratch scratch(n);
    if (tree.empty()) {
        model.setRootElement(NO_LINK);
        return scratch;
    }
    FillLinkScratch(tree, scratch);
    model.setRootElement(static_cast<std::uint8_t>(tree.at(tree.root).element & 0xFF));
    for (std::size_t i = 0; i < n; ++i) {
        model.setLink(i, {static_cast<std::uint8_t>(scratch[i].frontLink & 0xFF),
                          static_cast<std::uint8_t>(scratch[i].backLink & 0xFF)});
    }
    return scratch;
}

}  // namespace kvx
