/*
 * Describes a decoded element record for display, settling the plane-only case before form or
 * corners are consulted.
 */
#include <kvx/model/model_facts.h>

namespace kvx {

const char* RecordFormName(const ElementRecord& record) {
    if (record.IsPlaneOnly()) return record.IsPrefixed() ? "prefixed, plane only" : "plane only";
    return record.form().name;
}

std::vector<unsigned> ElementNodes(const ElementRecord& record) {
    std::vector<unsigned> nodes;
    // A prefixed plane-only record can still hold corner bytes, which loading does not check
    // against the node count.
    if (record.IsPlaneOnly()) return nodes;
    // The shorter bound wins: count 4 with three indices yields three.
    for (std::size_t k = 0; k < record.count && k < record.nodeIndices.size(); ++k)
        nodes.push_back(record.nodeIndices[k]);
    return nodes;
}

}  // namespace kvx
