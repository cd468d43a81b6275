// How every polygon lies against the plane of every polygon.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/polygon_set.h>

#include <cassert>
#include <cstdint>
#include <vector>

namespace kvx {

enum class Relation : std::uint8_t {
    Front = 0,
    Back = 1,
    CoplanarSame = 2,
    CoplanarOpposite = 3,
    Spanning = 4,
};

inline constexpr float COPLANAR_TOLERANCE = 0.1F;
inline constexpr float ON_PLANE_EPSILON = 0.00001F;

// N x N cells in one flat array; at(i, j) is polygon i against the plane of polygon j.
struct RelationTable {
    std::size_t size = 0;
    std::vector<Relation> cells;

    RelationTable() = default;
    explicit RelationTable(std::size_t n) : size(n), cells(n * n, Relation::Front) {}
    // i and j below size.
    Relation at(std::size_t i, std::size_t j) const {
        assert(i < size && j < size);
        return cells[i * size + j];
    }
    Relation& at(std::size_t i, std::size_t j) {
        assert(i < size && j < size);
        return cells[i * size + j];
    }
};

// Which side of a plane a polygon counts as on when the plane splits a
// list: coplanar ones go by their facing; Spanning is on neither.
inline bool IsFrontSide(Relation r) { return r == Relation::Front || r == Relation::CoplanarSame; }
inline bool IsBackSide(Relation r) {
    return r == Relation::Back || r == Relation::CoplanarOpposite;
}

// Signed distance of v from the plane, in double: ((n.z*v.z + n.y*v.y) + n.x*v.x) + d.
double SignedDistance(const Plane& plane, const Vec3& v);

// The index of the first vertex of the polygon farther than COPLANAR_TOLERANCE
// from its own plane, or -1 when there is none (a not-a-number distance is not far).
int FirstOffPlaneVertex(const Polygon& polygon);

// That vertex and its signed distance from the plane: what a front end
// warns of (vertex -1 and distance 0 when every vertex is on the plane).
struct OffPlaneCorner {
    int vertex = -1;
    double distance = 0;
};
OffPlaneCorner FirstOffPlaneCorner(const Polygon& polygon);

// How polygon i lies against the plane of polygon j (both below
// polygons.size()): every vertex within ON_PLANE_EPSILON of it is
// coplanar, facing the same way as the plane or not; else in front, behind
// (on-plane vertices counting for either side) or spanning. A polygon with
// a stored plane and no vertices is in front of every plane.
Relation ClassifyPolygon(const PolygonList& polygons, std::size_t i, std::size_t j);

// The table of every polygon against every plane: polygons.size() squared
// cells, so meant for the lists that can be sequenced (at most 255).
RelationTable BuildRelationTable(const PolygonList& polygons);

}  // namespace kvx
