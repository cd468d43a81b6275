/*
 * Flattens a sequence tree, whose nodes name their children by index, into one front and one back
 * link per element, given as element numbers. FillLinkScratch does the walk in 32-bit slots;
 * LinksOfTree and StoreSequenceLinks narrow its result to bytes, for a separate value or straight
 * into the model.
 */
#include "sequence/link_table.h"

#include <cassert>

namespace kvx {

void FillLinkScratch(const SequenceTree& tree, LinkScratch& scratch) {
    // A negative child index means no child and becomes NO_LINK.
    const auto elementOf = [&](std::int32_t node) {
        return node < 0 ? std::int32_t{NO_LINK} : tree.at(node).element;
    };
    for (const SequenceTreeNode& node : tree.nodes) {
        assert(node.element >= 0 && static_cast<std::size_t>(node.element) < scratch.size());
        // Slots are indexed by element, not by node, so node order does not matter; an element
        // outside the tree keeps what its slot held, NO_LINK in a fresh scratch.
        scratch[static_cast<std::size_t>(node.element)] = {elementOf(node.front),
                                                           elementOf(node.back)};
    }
}

SequenceLinks LinksOfTree(const SequenceTree& tree, std::size_t elementCount) {
    assert(elementCount <= MAX_SEQUENCED_ELEMENTS);
    assert(tree.nodes.size() == (tree.empty() ? 0 : elementCount));
    LinkScratch scratch(elementCount);
    FillLinkScratch(tree, scratch);
    SequenceLinks links;
    // Elements and NO_LINK all fit in a byte: there are at most 255 elements.
    if (!tree.empty()) links.rootElement = static_cast<std::uint8_t>(tree.at(tree.root).element);
    links.pairs.reserve(elementCount);
    for (const LinkSlots& slots : scratch) {
        links.pairs.push_back({static_cast<std::uint8_t>(slots.frontLink),
                               static_cast<std::uint8_t>(slots.backLink)});
    }
    return links;
}

void StoreLinks(const SequenceLinks& links, ModelFile& model) {
    assert(links.pairs.size() == model.elements.size());
    model.setRootElement(links.rootElement);
    for (std::size_t i = 0; i < links.pairs.size(); ++i) model.setLink(i, links.pairs[i]);
}

LinkScratch StoreSequenceLinks(const SequenceTree& tree, ModelFile& model) {
    const std::size_t n = model.elements.size();
    LinkScratch scratch(n);
    // An empty tree has no root to read: the link pairs stay as they are, and the scratch goes
    // back filled with NO_LINK.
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
