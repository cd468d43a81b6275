/*
 * Converts a sequence between three forms: a tree whose nodes refer to each other by node index, a
 * table of links indexed by element, and the bytes a model holds. SequenceFromTree sizes the table
 * and has FillLinkScratch fill it. ReadStoredSequence and StoreLinks widen and narrow the values
 * on the way from and to the model.
 */
#include <kvx/sequence/link_table.h>

#include <cassert>

namespace kvx {

void FillLinkScratch(const SequenceTree& tree, LinkScratch& scratch) {
    // Children are node indices, negative for none, while links name elements. If node 0 holds
    // element 7, its front child is a node holding element 3 and its back child is -1, scratch[7]
    // becomes {3, NO_LINK}.
    const auto elementOf = [&](std::int32_t node) {
        return node < 0 ? std::int32_t{NO_LINK} : tree.at(node).element;
    };
    // Entries of elements without a node are left as they were, so a reused scratch keeps their
    // old values.
    for (const SequenceTreeNode& node : tree.nodes) {
        assert(node.element >= 0 && static_cast<std::size_t>(node.element) < scratch.size());
        scratch[static_cast<std::size_t>(node.element)] = {elementOf(node.front),
                                                           elementOf(node.back)};
    }
}

StoredSequence ReadStoredSequence(const ModelFile& model) {
    StoredSequence sequence;
    sequence.root = model.rootElement();
    sequence.links.resize(model.elements.size());
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
        const LinkPair pair = model.link(i);
        sequence.links[i] = {pair.frontLink, pair.backLink};
    }
    return sequence;
}

StoredSequence SequenceFromTree(const SequenceTree& tree, std::size_t elementCount) {
    assert(tree.nodes.size() <= elementCount);
    StoredSequence sequence;
    // New entries start as NO_LINK on both sides, which is what an empty tree leaves in place.
    sequence.links.resize(elementCount);
    if (!tree.empty()) {
        sequence.root = tree.at(tree.root).element;
        FillLinkScratch(tree, sequence.links);
    }
    return sequence;
}

void StoreLinks(const StoredSequence& sequence, ModelFile& model) {
    assert(sequence.links.size() == model.elements.size());
    // The cast keeps only the low eight bits, so 300 would be stored as 44; the range has to hold
    // before it.
    const auto byte = [](std::int32_t link) {
        assert(link >= 0 && link <= NO_LINK);
        return static_cast<std::uint8_t>(link);
    };
    model.setRootElement(byte(sequence.root));
    for (std::size_t i = 0; i < sequence.links.size(); ++i) {
        model.setLink(i, {byte(sequence.links[i].frontLink), byte(sequence.links[i].backLink)});
    }
}

}  // namespace kvx
