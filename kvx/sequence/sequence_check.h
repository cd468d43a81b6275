// Verifying a rendering sequence as a model stores it: the root element and
// the front/back link pairs must describe a partition tree of all the
// elements, with the same relation rules as the search.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/model/kvx_records.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <span>
#include <string>

namespace kvx {

enum class SequenceFault {
    None,
    RootOutOfRange,  // names no element, or names one in a model without elements
    LinkOutOfRange,  // a link of a reached element names no element
    Cycle,           // a link leads back to an element on the way to it
    ReachedTwice,    // a link leads to an element already reached another way
    CutsOwnPlane,    // a reached element is cut by its own plane
    Cut,             // a reached element is cut by the plane of an element above it
    WrongSide,       // a reached element is in the front group but behind the plane, or so
    NotReached,      // an element no link leads to
};

// The fault's name in kvx check's JSON: "none", "root out of range", "cycle", ...
const char* FaultName(SequenceFault fault);

struct SequenceViolation {
    SequenceFault fault = SequenceFault::None;
    std::int32_t element = -1;  // the element at fault (the one linked to, for a link fault)
    std::int32_t node = -1;     // the element whose link or plane it is, -1 for the root
    bool frontGroup = false;    // which link or group of node is meant
    Relation relation = Relation::Front;  // element against node's plane, for Cut and WrongSide
    std::uint8_t linkValue = 0;           // the stored byte, for the out-of-range faults

    // One line for a user, e.g. "element 5 is in the front group of element 2
    // but lies Back of its plane".
    std::string Describe(std::size_t elementCount) const;
};

struct SequenceCheck {
    bool valid = false;
    SequenceViolation first;  // the first fault met, in the walk order; fault None when valid
    std::size_t reached = 0;  // elements reached from the root before the walk ended
    int depth = 0;            // height of the tree walked, in nodes
};

// Walks the tree from the root, front group before back group, checking each
// element against the planes of all the elements above it, then looks for
// elements never reached. links holds one pair per element, table one row
// and column per element.
SequenceCheck CheckSequence(std::uint8_t root, std::span<const LinkPair> links,
                            const RelationTable& table);

// The same for the root element and link pairs stored in a loaded model.
SequenceCheck CheckStoredSequence(const ModelFile& model, const RelationTable& table);

// The relation's name as the fault descriptions use it: "Front", "Back",
// "CoplanarSame", "CoplanarOpposite" or "Spanning".
const char* RelationName(Relation relation);

}  // namespace kvx
