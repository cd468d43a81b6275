/*
 * Turns each element record into one polygon, appended in element order. A plane-only element
 * takes its stored plane and gets no vertices, while any other copies its corners and, given three
 * or more, gets its plane from PlaneThrough.
 */
#include <kvx/geometry/polygon_set.h>

#include <cassert>

namespace kvx {

// Corner order sets the side the normal faces: (0,0,2), (1,0,2), (0,1,2) give normal (0,0,-1) and
// distance 2, and swapping q and r flips both signs.
Plane PlaneThrough(const Vec3& p, const Vec3& q, const Vec3& r) {
    const Vec3 a = Normalised(p - r);
    const Vec3 b = Normalised(p - q);
    Plane plane;
    plane.normal = Normalised(Cross(a, b));
    const Vec3& n = plane.normal;
    // Summed in double and narrowed once, so the distance is not rounded to float at each step.
    const double sum = (static_cast<double>(n.x) * r.x + static_cast<double>(n.y) * r.y) +
                       static_cast<double>(n.z) * r.z;
    plane.distance = static_cast<float>(-sum);
    return plane;
}

void BuildPolygonSet(const ModelFile& model, PolygonList& polygons) {
    assert(model.planes.size() == model.elements.size());
    polygons.reserve(polygons.size() + model.elements.size());
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
        const ElementRecord& record = model.elements[i];
        Polygon polygon;
        if (record.IsPlaneOnly()) {
            const ElementPlaneRecord& stored = model.planes[i];
            polygon.planeFromFile = true;
            polygon.plane.normal = {static_cast<float>(stored.normalX),
                                    static_cast<float>(stored.normalY),
                                    static_cast<float>(stored.normalZ)};
            polygon.plane.distance = static_cast<float>(stored.planeDistance);
        } else {
            for (std::size_t k = 0; k < record.count; ++k) {
                const NodeRecord node = model.node(record.nodeIndices[k]);
                polygon.vertices.push_back({static_cast<float>(node.posX),
                                            static_cast<float>(node.posY),
                                            static_cast<float>(node.posZ)});
            }
            // With fewer than three corners there is no plane to compute; the
            // default plane keeps such a polygon classifiable like any other.
            if (polygon.vertices.size() >= 3) {
                // Only the first three corners define the plane; later ones may lie off it, which
                // NotCoplanarElements reports.
                polygon.plane =
                    PlaneThrough(polygon.vertices[0], polygon.vertices[1], polygon.vertices[2]);
            }
        }
        polygons.push_back(std::move(polygon));
    }
}

}  // namespace kvx
