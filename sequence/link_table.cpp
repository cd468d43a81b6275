#include "sequence/link_table.h"

namespace kvx {

void FillLinkScratch(const SequenceTreeNode* node, LinkScratch& scratch) {
    // The back side is walked in the loop, so the recursion only follows
    // front children; trees are at most 256 deep anyway.
    while (node != nullptr) {
        LinkSlots& slots = scratch[static_cast<std::size_t>(node->element)];
        if (node->frontChild != nullptr) {
            slots.frontLink = node->frontChild->element;
            FillLinkScratch(node->frontChild, scratch);
        } else {
            slots.frontLink = NO_LINK;
        }
        slots.backLink = node->backChild != nullptr ? node->backChild->element : NO_LINK;
        node = node->backChild;
    }
}

LinkScratch StoreSequenceLinks(const SequenceTreeNode* root, ModelFile& model) {
    const std::size_t n = model.elements.size();
    LinkScratch scratch(n);
    if (root == nullptr) {
        model.setRootElement(NO_LINK);
        return scratch;
    }
    FillLinkScratch(root, scratch);
    model.setRootElement(static_cast<std::uint8_t>(root->element & 0xFF));
    for (std::size_t i = 0; i < n; ++i) {
        model.setLink(i, {static_cast<std::uint8_t>(scratch[i].frontLink & 0xFF),
                          static_cast<std::uint8_t>(scratch[i].backLink & 0xFF)});
    }
    return scratch;
}

}  // namespace kvx
