// Turning the sequence tree into the model's root element and link pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model_file.h"
#include "sequence/sequence_tree.h"

namespace kvx {

struct LinkSlots {
    std::int32_t frontLink = NO_LINK;
    std::int32_t backLink = NO_LINK;
};

// One entry per element, in element order.
using LinkScratch = std::vector<LinkSlots>;

// Writes the entry of every element in the tree: the elements of its
// node's front and back children, NO_LINK for none. scratch has an entry
// for every element of the tree.
void FillLinkScratch(const SequenceTree& tree, LinkScratch& scratch);

// The sequence as a model stores it: the root element byte and one link
// pair per element, NO_LINK for none.
struct SequenceLinks {
    std::uint8_t rootElement = NO_LINK;
    std::vector<LinkPair> pairs;
};

// The links of a tree of the elements 0 to elementCount - 1 (at most
// MAX_SEQUENCED_ELEMENTS), every one of them in it, or an empty tree for
// none: then the root is NO_LINK.
SequenceLinks LinksOfTree(const SequenceTree& tree, std::size_t elementCount);

// Writes the root element byte and the link pairs into the model, which
// has one element per pair.
void StoreLinks(const SequenceLinks& links, ModelFile& model);

// Sets the model's root element byte and all its link pairs from the tree
// (the tree may be empty only for a model without elements: the root byte
// then becomes NO_LINK). Returns the scratch it filled.
LinkScratch StoreSequenceLinks(const SequenceTree& tree, ModelFile& model);

}  // namespace kvx
