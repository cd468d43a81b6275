// One polygon with its plane per element of a loaded model.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/vec3.h>
#include <kvx/model/model_file.h>

#include <vector>

namespace kvx {

struct Polygon {
    std::vector<Vec3> vertices;
    bool planeFromFile = false;
    Plane plane;
};

using PolygonList = std::vector<Polygon>;

// Appends one polygon per element, in element order, to polygons: the
// element's corners and the plane through its first three (none with
// fewer), or for a plane-only element the stored plane and no corners.
// The model must have come through Load, which guarantees every node
// index is in range.
void BuildPolygonSet(const ModelFile& model, PolygonList& polygons);

// The plane through the first three vertices P, Q, R: the normal of
// (R - P) x (Q - P) normalised step by step, passing through R. Corners that
// coincide or lie on one line give a not-a-number normal.
Plane PlaneThrough(const Vec3& p, const Vec3& q, const Vec3& r);

}  // namespace kvx
