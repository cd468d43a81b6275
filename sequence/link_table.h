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

// Writes the entries of node and of every node below it. node is not null.
void FillLinkScratch(const SequenceTreeNode* node, LinkScratch& scratch);

// Sets the model's root element byte and all its link pairs from the tree
// (root may be null only for a model without elements: the root byte then
// becomes NO_LINK). Returns the scratch it filled.
LinkScratch StoreSequenceLinks(const SequenceTreeNode* root, ModelFile& model);

}  // namespace kvx
