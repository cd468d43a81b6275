// One polygon with its plane per element of a loaded model.
#pragma once

#include <vector>

#include "geometry/vec3.h"
#include "model/model_file.h"

namespace kvx {

struct Polygon {
    std::vector<Vec3> vertices;
    bool planeFromFile = false;
    Plane plane;
};

using PolygonList = std::vector<Polygon>;

// Appends one polygon per element, in element order, to polygons. The model
// must have come through Load, which guarantees every node index is in range.
void BuildPolygonSet(const ModelFile& model, PolygonList& polygons);

// The plane through the first three vertices P, Q, R: the normal of
// (R - P) x (Q - P) normalised step by step, passing through R.
Plane PlaneThrough(const Vec3& p, const Vec3& q, const Vec3& r);

}  // namespace kvx
