// The order in which a painter's-algorithm renderer draws the elements: the
// walk of a stored root and link pairs from one eye point.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/sequence_tree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// Why a walk ended short of every element, if it did.
enum class WalkStop {
    Complete,        // every element reached exactly once through links in range
    NoRoot,          // the root is NO_LINK
    LinkOutOfRange,  // a link (or the root) names no element
    NoLinkPair,      // a reached element lies past the link table
    ReachedAgain,    // a link leads to an element already entered
    NotReached,      // the walk ended with elements no link led to
};

struct PainterOrder {
    std::vector<std::int32_t> elements;  // in drawing order, as far as the walk got
    // Empty when every element was reached exactly once through links in
    // range; otherwise what stopped the walk or what it left out.
    std::string problem;
    WalkStop stop = WalkStop::Complete;
    // The element whose link stopped the walk (-1 for the root) for
    // LinkOutOfRange, the element itself for NoLinkPair and ReachedAgain,
    // the first one left out for NotReached.
    std::int32_t at = -1;
    std::size_t missing = 0;  // NotReached: how many were left out

    bool complete() const { return problem.empty(); }
};

// Whether the sequence holds no order at all, as a model that was never
// sequenced: no root, or not one link among more than one element.
bool HoldsNoOrder(const StoredSequence& sequence);

// Walks the sequence from its root: at each node first the side of the
// node's plane that faces away from the eye, then the node's element, then
// the side that faces the eye. The front link leads to the side the plane's
// normal points to; an eye on the plane counts as in front of it. polygons
// gives one plane per element and fixes the element count. A link out of
// range or an element reached a second time stops the walk, so a damaged
// sequence can neither loop nor read outside the tables.
PainterOrder WalkInPaintersOrder(const StoredSequence& sequence, const PolygonList& polygons,
                                 const Vec3& eye);

}  // namespace kvx
