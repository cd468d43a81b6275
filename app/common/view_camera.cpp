/*
 * Measures a model's vertices, stands an eye before them and projects points as that eye sees
 * them. MakeCamera chains the steps for a picture: BoxOf gives the centre and radius, and CameraAt
 * sets the eye at a distance from that centre, with axes taken from the two angles. Project then
 * needs nothing but the finished camera; no state is kept between calls.
 */
#include "app/common/view_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvx {

namespace {

CameraVector Cross(const CameraVector& a, const CameraVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

double DotWith(const CameraVector& a, const CameraVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

ModelBox BoxOf(const PolygonList& polygons) {
    ModelBox box;
    CameraVector low{0.0, 0.0, 0.0};
    CameraVector high{0.0, 0.0, 0.0};
    for (const Polygon& polygon : polygons) {
        for (const Vec3& v : polygon.vertices) {
            if (box.empty) {
                low = high = {v.x, v.y, v.z};
                box.empty = false;
            }
            low = {std::min<double>(low.x, v.x), std::min<double>(low.y, v.y),
                   std::min<double>(low.z, v.z)};
            high = {std::max<double>(high.x, v.x), std::max<double>(high.y, v.y),
                    std::max<double>(high.z, v.z)};
        }
    }
    // Without a single vertex both corners are still zero, so the centre is the origin and the
    // radius 1; only box.empty tells that nothing was measured.
    box.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    const CameraVector half{high.x - box.centre.x, high.y - box.centre.y, high.z - box.centre.z};
    // Half the box's diagonal: a box of 2 by 4 by 4 has half sides 1, 2, 2 and so the radius 3.
    box.radius = std::max(std::sqrt(DotWith(half, half)), 1.0);
    return box;
}

Camera CameraAt(const ModelBox& box, const ViewAngles& view, double distance) {
    Camera camera;
    camera.empty = box.empty;
    const double yaw = view.yawDegrees * std::numbers::pi / 180.0;
    const double pitch = view.pitchDegrees * std::numbers::pi / 180.0;
    const CameraVector toEye{std::sin(yaw) * std::cos(pitch), -std::cos(yaw) * std::cos(pitch),
                             std::sin(pitch)};
    const CameraVector& centre = box.centre;
    camera.eye = {centre.x + toEye.x * distance, centre.y + toEye.y * distance,
                  centre.z + toEye.z * distance};
    camera.forward = {-toEye.x, -toEye.y, -toEye.z};
    // Taken from the yaw alone, so that looking straight down or up still
    // gives a frame, and pitching over the top turns the picture upside down.
    camera.right = {std::cos(yaw), std::sin(yaw), 0.0};
    // Yaw 0 and pitch 0 give right (1, 0, 0) and forward (0, 1, 0), so up is (0, 0, 1); swapping
    // the factors would point it down.
    camera.up = Cross(camera.right, camera.forward);
    return camera;
}

Camera MakeCamera(const PolygonList& polygons, const ViewAngles& view) {
    const ModelBox box = BoxOf(polygons);
    return CameraAt(box, view, PICTURE_DISTANCE_RADII * box.radius);
}

ProjectedPoint Project(const Camera& camera, const Vec3& point) {
    const CameraVector d{point.x - camera.eye.x, point.y - camera.eye.y, point.z - camera.eye.z};
    // A point has to lie in front of the eye: depth 0 gives no finite result, and behind the eye
    // the signs turn over.
    const double depth = DotWith(d, camera.forward);
    return {DotWith(d, camera.right) / depth, DotWith(d, camera.up) / depth};
}

Vec3 EyePoint(const Camera& camera) {
    return {static_cast<float>(camera.eye.x), static_cast<float>(camera.eye.y),
            static_cast<float>(camera.eye.z)};
}

}  // namespace kvx
