/*
 * Takes bytes through loading, summary, sequencing, link storage and encoding, and returns the
 * first broken expectation as a sentence. RunModelJob fixes the order: the model is sequenced as
 * loaded, the links found are stored into that same model, and the encoding made afterwards is
 * loaded again and compared with it. CheckTree examines the search result before its links are
 * stored, while BackToBack and CompareModels judge the layout and the content of what was encoded.
 * An image that is refused is a normal end, as long as it comes with a damage message and leaves
 * the model empty.
 */
#include "fuzz/model_job.h"

#include <kvx/model/model_file.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/sequence_check.h>
#include <kvx/sequence/trace_writer.h>

#include <ostream>
#include <streambuf>
#include <vector>

#include "app/common/model_summary.h"

namespace kvx::fuzz {

namespace {

// Accepts and drops everything, so that the formatting code still runs.
class NullBuffer : public std::streambuf {
protected:
    // Returning eof would report a failed write and set the stream's badbit, after which formatted
    // output stops running. not_eof turns even an eof argument into a success value.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    // Claims that all n characters were written; a smaller count would also put the stream in a
    // failed state.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Compares how many sub-element records there are, but not their indices, which are positions in
// each model's own subElements. CompareModels follows the indices and compares the records behind
// them.
bool SameRecord(const ElementRecord& a, const ElementRecord& b) {
    return a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1] && a.type == b.type &&
           a.count == b.count && a.nodeIndices == b.nodeIndices && a.secondBytes == b.secondBytes &&
           a.thirdBytes == b.thirdBytes && a.attrA == b.attrA && a.attrB == b.attrB &&
           a.nextByte == b.nextByte && a.subIndices.size() == b.subIndices.size();
}

// The element records, their sub-element records in order, the planes and
// the link bytes of two models agree.
std::string CompareModels(const ModelFile& a, const ModelFile& b) {
    // Must come first, because the loop uses indices of a for b as well.
    if (a.elements.size() != b.elements.size()) return "the element count changed";
    if (a.rootElement() != b.rootElement()) return "the root element changed";
    for (std::size_t i = 0; i < a.elements.size(); ++i) {
        const ElementRecord& x = a.elements[i];
        const ElementRecord& y = b.elements[i];
        if (!SameRecord(x, y)) return "element " + std::to_string(i) + " changed";
        for (std::size_t k = 0; k < x.subIndices.size(); ++k) {
            // k is valid for y too, since SameRecord has just found both index lists equally long.
            if (!SameRecord(a.subElements[x.subIndices[k]], b.subElements[y.subIndices[k]])) {
                return "a sub-element record of element " + std::to_string(i) + " changed";
            }
        }
        const ElementPlaneRecord& p = a.planes[i];
        const ElementPlaneRecord& q = b.planes[i];
        if (p.normalX != q.normalX || p.normalY != q.normalY || p.normalZ != q.normalZ ||
            p.planeDistance != q.planeDistance || p.planeExtra != q.planeExtra) {
            return "the plane of element " + std::to_string(i) + " changed";
        }
        if (a.link(i).frontLink != b.link(i).frontLink ||
            a.link(i).backLink != b.link(i).backLink) {
            return "the links of element " + std::to_string(i) + " changed";
        }
    }
    // The loop sees only records that some element refers to; the totals also show a surplus that
    // belongs to none.
    if (a.subElements.size() != b.subElements.size()) return "the sub-element count changed";
    return {};
}

// True when every entry begins where the previous one ends, the first right
// after the offset table, and the image ends with the last one: the layout
// that encoding produces.
bool BackToBack(const ModelFile& model) {
    // Runs a cursor over the expected offsets. If the table ends at 100 and the entries take 20
    // and 30 bytes, the offsets must be 100 and 120 and the image 150 bytes long. Without elements
    // the image must end where the table would begin.
    std::size_t at = model.elementOffsets + ELEMENT_OFFSET_SIZE * model.elements.size();
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
        if (model.elementOffset(i) != at) return false;
        at += EncodedEntrySize(model, model.elements[i]);
    }
    return at == model.image.size();
}

// Every element sits in the tree exactly once.
std::string CheckTree(const SequenceTree& tree, std::size_t elementCount) {
    // Walks with its own stack instead of recursion, so a very deep tree cannot exhaust the call
    // stack. An empty tree passes only when there are no elements.
    std::vector<int> seen(elementCount, 0);
    std::vector<std::int32_t> pending;
    if (!tree.empty()) pending.push_back(tree.root);
    std::size_t visited = 0;
    while (!pending.empty()) {
        const std::int32_t at = pending.back();
        pending.pop_back();
        // Negative children are not pushed below, so a negative index here can only be the root.
        if (at < 0 || static_cast<std::size_t>(at) >= tree.nodes.size()) {
            return "the tree links to node " + std::to_string(at) + ", which it does not have";
        }
        const SequenceTreeNode* node = &tree.nodes[static_cast<std::size_t>(at)];
        if (node->element < 0 || static_cast<std::size_t>(node->element) >= elementCount) {
            return "the tree holds element " + std::to_string(node->element) +
                   ", which the model does not have";
        }
        // This also ends the walk on a cycle: each step either marks an element for the first time
        // or returns, so no more than elementCount nodes can pass.
        if (++seen[static_cast<std::size_t>(node->element)] > 1 || ++visited > elementCount) {
            return "the tree holds element " + std::to_string(node->element) + " twice";
        }
        if (node->front >= 0) pending.push_back(node->front);
        if (node->back >= 0) pending.push_back(node->back);
    }
    // No element was counted twice, so equal numbers mean that each one was reached.
    if (visited != elementCount) return "the tree leaves elements out";
    return {};
}

}  // namespace

std::string RunModelJob(std::span<const std::uint8_t> bytes, const JobLimits& limits) {
    NullBuffer discard;
    std::ostream out(&discard);

    ModelFile model;
    LoadError error;
    if (!model.LoadImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error)) {
        if (error.kind != LoadFailure::Damaged || error.message.empty()) {
            return "a rejected image has no damage message";
        }
        if (!model.image.empty() || !model.elements.empty() || !model.subElements.empty()) {
            return "a rejected image left parts of the model behind";
        }
        return {};
    }
    if (model.elements.size() != model.elementCount() ||
        model.planes.size() != model.elementCount()) {
        return "the loaded model does not have elementCount elements";
    }
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
        const ElementRecord& e = model.elements[i];
        // Plane-only elements are exempt from both node checks below, so their node bytes may lie
        // outside the model.
        if (e.IsPlaneOnly()) continue;
        if (e.nodeIndices.size() != e.count) {
            return "element " + std::to_string(i) + " has a node list of the wrong length";
        }
        for (const std::uint8_t n : e.nodeIndices) {
            if (n >= model.nodeCount()) {
                return "element " + std::to_string(i) + " was loaded with a node out of range";
            }
        }
    }
    // A file already laid out as encoding lays it out comes back byte for byte.
    if (BackToBack(model) && model.Encode() != model.image) {
        return "a back-to-back file does not encode to its own bytes";
    }

    PrintModelSummary(model, out);
    {
        TraceWriter trace(out);
        SequencingOptions options;
        options.trace = &trace;
        options.maxSteps = limits.maxSearchSteps;
        options.memoryBudget = limits.searchMemory;
        const ModelSequencing result = SequenceModel(model, options);
        if (result.geometry.polygons.size() != model.elements.size()) {
            return "the geometry does not have one polygon per element";
        }
        const bool tooMany = model.elements.size() > MAX_SEQUENCED_ELEMENTS;
        // Checked both ways: too many elements must give this outcome, and a model within the
        // limit must not.
        if (tooMany != (result.outcome == SequencingOutcome::TooManyElements)) {
            return "the element limit was not applied";
        }
        if (!tooMany && result.geometry.table.size != model.elements.size()) {
            return "the relation table does not have one row per element";
        }
        // Any other outcome, such as a search stopped by its limits, is no failure here. The model
        // then keeps the links it was loaded with and goes on to the encoding.
        if (result.outcome == SequencingOutcome::Found) {
            if (std::string broken = CheckTree(result.tree, model.elements.size());
                !broken.empty()) {
                return broken;
            }
            // The check below reads the links from the model, so they must be stored first. The
            // comparison with model.image has to stay above this point, because these links
            // replace the ones from the file.
            StoreLinks(result.links, model);
            const SequenceCheck check = CheckStoredSequence(model, result.geometry.table);
            if (!check.valid) {
                return "the sequence found fails its check: " +
                       check.first.Describe(model.elements.size());
            }
        }
    }

    const std::vector<std::uint8_t> encoded = model.Encode();
    ModelFile again;
    if (!again.LoadImage(encoded, error)) {
        return "the encoded model does not load: " + error.Describe();
    }
    if (!BackToBack(again)) return "the encoded entries do not lie back to back";
    if (std::string broken = CompareModels(model, again); !broken.empty()) {
        return "loading the encoded model: " + broken;
    }
    // A second round must change nothing. This holds for inputs with gaps or reordered entries as
    // well, for which the comparison with the original image was skipped.
    if (again.Encode() != encoded) return "encoding the encoded model changes its bytes";
    return {};
}

}  // namespace kvx::fuzz
