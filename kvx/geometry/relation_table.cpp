/*
 * Sorts polygons by the side of one another's planes they lie on, using signed vertex distances
 * kept in double. BuildRelationTable fills one cell per ordered pair through ClassifyPolygon,
 * while the two off-plane functions test a polygon against its own plane with the much looser
 * COPLANAR_TOLERANCE.
 */
#include <kvx/geometry/relation_table.h>

#include <cmath>

namespace kvx {

double SignedDistance(const Plane& plane, const Vec3& v) {
    return Dot(plane.normal, v) + static_cast<double>(plane.distance);
}

int FirstOffPlaneVertex(const Polygon& polygon) {
    const double tolerance = COPLANAR_TOLERANCE;
    for (std::size_t k = 0; k < polygon.vertices.size(); ++k) {
        if (std::fabs(SignedDistance(polygon.plane, polygon.vertices[k])) > tolerance) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

OffPlaneCorner FirstOffPlaneCorner(const Polygon& polygon) {
    OffPlaneCorner corner;
    corner.vertex = FirstOffPlaneVertex(polygon);
    if (corner.vertex >= 0) {
        corner.distance = SignedDistance(polygon.plane,
                                         polygon.vertices[static_cast<std::size_t>(corner.vertex)]);
    }
    return corner;
}

Relation ClassifyPolygon(const PolygonList& polygons, std::size_t i, std::size_t j) {
    assert(i < polygons.size() && j < polygons.size());
    const Polygon& polygon = polygons[i];
    // Decided before plane j is read, so even this polygon's cell against its own plane is Front.
    if (polygon.planeFromFile) return Relation::Front;
    const Plane& plane = polygons[j].plane;
    const double epsilon = ON_PLANE_EPSILON;
    std::size_t on = 0;
    std::size_t back = 0;
    std::size_t front = 0;
    for (const Vec3& v : polygon.vertices) {
        const double s = SignedDistance(plane, v);
        // Written so that a not-a-number distance counts as on the plane.
        if (!(std::fabs(s) >= epsilon)) {
            ++on;
        } else if (s < 0) {
            ++back;
        } else if (s > 0) {
            ++front;
        }
    }
    const std::size_t m = polygon.vertices.size();
    // Also true for a polygon with neither vertices nor a stored plane (0 == 0), which is then
    // judged by its normal alone. A not-a-number d fails d > 0 and gives CoplanarOpposite.
    if (on == m) {
        const double d = Dot(Normalised(plane.normal), Normalised(polygon.plane.normal));
        return d > 0 ? Relation::CoplanarSame : Relation::CoplanarOpposite;
    }
    // With four vertices, three in front and one on the plane, 3 + 1 == 4 gives Front. All four on
    // the plane has already returned above, so at least one is strictly in front here.
    if (front == m || front + on == m) return Relation::Front;
    if (back == m || back + on == m) return Relation::Back;
    return Relation::Spanning;
}

RelationTable BuildRelationTable(const PolygonList& polygons) {
    RelationTable table(polygons.size());
    for (std::size_t j = 0; j < polygons.size(); ++j) {
        for (std::size_t i = 0; i < polygons.size(); ++i)
            table.at(i, j) = ClassifyPolygon(polygons, i, j);
    }
    return table;
}

}  // namespace kvx
