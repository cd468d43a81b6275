// Where the eye stands for a picture of a model, and how a point projects.
#pragma once

#include <kvx/geometry/polygon_set.h>

namespace kvx {

// z is up. Yaw turns the eye about the z axis, counterclockwise seen from
// above, starting from the -y side; pitch raises it above the xy plane.
// The default looks down on the -y and +x sides from about a quarter turn.
inline constexpr double DEFAULT_YAW_DEGREES = 35.0;
inline constexpr double DEFAULT_PITCH_DEGREES = 25.0;

struct ViewAngles {
    double yawDegrees = DEFAULT_YAW_DEGREES;
    double pitchDegrees = DEFAULT_PITCH_DEGREES;
};

struct CameraVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A perspective camera that looks at the centre of the drawn vertices from
// three times their radius, so that the whole model lies well in front of it.
struct Camera {
    CameraVector eye;
    CameraVector right;    // screen x
    CameraVector up;       // screen y
    CameraVector forward;  // from the eye into the picture
    bool empty = true;     // no element has a vertex
};

struct ProjectedPoint {
    double x = 0.0;  // in units of the distance from the eye, y up
    double y = 0.0;
};

// Only the vertices of elements are considered; plane-only elements have none.
Camera MakeCamera(const PolygonList& polygons, const ViewAngles& view);
ProjectedPoint Project(const Camera& camera, const Vec3& point);
// The eye as a model point, for the painter's walk.
Vec3 EyePoint(const Camera& camera);
double DotWith(const CameraVector& a, const CameraVector& b);

}  // namespace kvx
