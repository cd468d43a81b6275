// Where the eye stands for a picture of a model, and how a point projects:
// kvx render's camera, and the one kvx view's page draws with (through the
// web module, and from the box its page model carries).
#pragma once

#include <kvx/geometry/polygon_set.h>

namespace kvx {

// z is up. Yaw turns the eye about the z axis, counterclockwise seen from
// above, starting from the -y side; pitch raises it above the xy plane.
// The default looks down on the -y and +x sides from about a quarter turn.
inline constexpr double DEFAULT_YAW_DEGREES = 35.0;
inline constexpr double DEFAULT_PITCH_DEGREES = 25.0;
// The eye's distance from the centre, in radii of the model, for a picture.
inline constexpr double PICTURE_DISTANCE_RADII = 3.0;

struct ViewAngles {
    double yawDegrees = DEFAULT_YAW_DEGREES;
    double pitchDegrees = DEFAULT_PITCH_DEGREES;
};

struct CameraVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// What the eye looks at: the centre of the box of the drawn vertices, and
// the radius of the sphere about it that holds them.
struct ModelBox {
    CameraVector centre;
    double radius = 1.0;  // at least 1: a flat or single-point model still needs the eye off it
    bool empty = true;    // no element has a vertex
};

// A perspective camera that looks at a box's centre.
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
ModelBox BoxOf(const PolygonList& polygons);
// The eye at distance from the box's centre, in the direction the angles give.
Camera CameraAt(const ModelBox& box, const ViewAngles& view, double distance);
// A picture's camera: PICTURE_DISTANCE_RADII from the centre, so that the
// whole model lies well in front of it.
Camera MakeCamera(const PolygonList& polygons, const ViewAngles& view);
ProjectedPoint Project(const Camera& camera, const Vec3& point);
// The eye as a model point, for the painter's walk.
Vec3 EyePoint(const Camera& camera);
double DotWith(const CameraVector& a, const CameraVector& b);

}  // namespace kvx
