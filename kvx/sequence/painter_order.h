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

struct PainterOrder {
    std::vector<std::int32_t> elements;  // in drawing order, as far as the walk got
    // Empty when every element was reached exactly once through links in
    // range; otherwise what stopped the walk or what it left out.
    std::string problem;

    bool complete() const { return problem.empty(); }
};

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
