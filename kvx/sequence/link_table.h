// The sequence as a model stores it, a root element and front/back link
// pairs, and turning a sequence tree into them.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/sequence_tree.h>

#include <cstdint>
#include <vector>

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

// A root element and one link pair per element, NO_LINK for none, as a
// model stores them or as a freshly built tree gives them.
struct StoredSequence {
    std::int32_t root = NO_LINK;
    LinkScratch links;
};

// The root and link pairs a loaded model stores.
StoredSequence ReadStoredSequence(const ModelFile& model);
// The sequence of a tree of elements below elementCount, which sizes the
// link table; the tree may be empty (no elements): the root is then NO_LINK.
StoredSequence SequenceFromTree(const SequenceTree& tree, std::size_t elementCount);

// Writes the root and the link pairs into the model, which has one
// element per pair; every value is a byte (an element or NO_LINK).
void StoreLinks(const StoredSequence& sequence, ModelFile& model);

}  // namespace kvx
