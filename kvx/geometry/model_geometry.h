// Everything the search and a front end need to know about a model's
// shape: its polygons and planes, which elements are not flat, and how
// every polygon lies against every plane.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <vector>

namespace kvx {

struct ModelGeometry {
    PolygonList polygons;                   // one per element, in element order
    std::vector<std::int32_t> notCoplanar;  // elements with a corner off their own plane, ascending
    RelationTable table;                    // polygons.size() x polygons.size()
};

// The elements of polygons that have a vertex farther than
// COPLANAR_TOLERANCE from their own plane, in ascending order.
std::vector<std::int32_t> NotCoplanarElements(const PolygonList& polygons);

// The polygon set, the elements that are not coplanar and the relation
// table of a model that has come through Load (so every node index is in
// range). The table has N x N cells for N elements: SequenceModel builds it
// only for the models it can sequence. Prints nothing: telling a user
// about the elements that are not coplanar is the front end's business.
ModelGeometry BuildGeometry(const ModelFile& model);

}  // namespace kvx
