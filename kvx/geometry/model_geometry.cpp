/*
 * Builds the polygon list first, because both the flatness check and the relation table are
 * computed from that finished list.
 */
#include <kvx/geometry/model_geometry.h>

namespace kvx {

std::vector<std::int32_t> NotCoplanarElements(const PolygonList& polygons) {
    std::vector<std::int32_t> elements;
    for (std::size_t e = 0; e < polygons.size(); ++e) {
        // Vertex 0 is a valid hit, so only a negative result means the element is flat.
        if (FirstOffPlaneVertex(polygons[e]) >= 0) elements.push_back(static_cast<std::int32_t>(e));
    }
    return elements;
}

ModelGeometry BuildGeometry(const ModelFile& model) {
    ModelGeometry geometry;
    BuildPolygonSet(model, geometry.polygons);
    geometry.notCoplanar = NotCoplanarElements(geometry.polygons);
    geometry.table = BuildRelationTable(geometry.polygons);
    return geometry;
}

}  // namespace kvx
