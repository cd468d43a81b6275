/*
 * Carries a picture's description across the C interface and brings the result back.
 * PictureRequest flattens polygons, camera and options into arrays of its own and points a
 * KvxPictureRequest at them; ReadPictureRequest rebuilds the C++ values from such a request on the
 * drawing side. CallDrawPicture runs the drawing function with callbacks that gather its output
 * into the caller's vector and string. The offsets into the flattened arrays are written in one
 * and read in the other, so the two have to change together.
 */
#include "app/kvx/render/picture_request.h"

#include <new>

namespace kvx {

namespace {

void PutVector(double* to, const CameraVector& v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

CameraVector VectorAt(const double* from) { return {from[0], from[1], from[2]}; }

struct Collected {
    std::vector<std::uint8_t>* bytes;
    std::string* error;
    bool failed = false;  // no room for what came
};

// Runs inside the C call, where an exception must not pass, so lack of room is noted in failed for
// CallDrawPicture to read once draw has returned.
void CollectBytes(void* sink, const unsigned char* data, std::size_t size) {
    auto* to = static_cast<Collected*>(sink);
    try {
        to->bytes->insert(to->bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        to->failed = true;
    }
}

void CollectError(void* sink, const char* text) {
    auto* to = static_cast<Collected*>(sink);
    try {
        *to->error = text;
    } catch (const std::bad_alloc&) {
        to->failed = true;
    }
}

}  // namespace

PictureRequest::PictureRequest(PictureFormat format, const PolygonList& polygons,
                               std::span<const std::int32_t> order, const Camera& camera,
                               const PictureOptions& options)
    : order_(order.begin(), order.end()), options_(options) {
    firstCorner_.reserve(polygons.size() + 1);
    planes_.reserve(polygons.size() * 4);
    // One offset more than there are elements, so that element e ends where e + 1 begins. A
    // triangle and then a quad give 0, 3, 7 and 21 floats in corners_; an element without vertices
    // repeats the offset before it.
    firstCorner_.push_back(0);
    for (const Polygon& polygon : polygons) {
        for (const Vec3& v : polygon.vertices) corners_.insert(corners_.end(), {v.x, v.y, v.z});
        firstCorner_.push_back(corners_.size() / 3);
        const Plane& p = polygon.plane;
        planes_.insert(planes_.end(), {p.normal.x, p.normal.y, p.normal.z, p.distance});
    }
    // Pointers are taken only now that the arrays have stopped growing, since growth could move
    // their storage. order_ and options_ are copies, so the request does not depend on the
    // caller's own.
    request_.format = static_cast<int>(format);
    request_.elementCount = polygons.size();
    request_.firstCorner = firstCorner_.data();
    request_.corners = corners_.data();
    request_.planes = planes_.data();
    request_.order = order_.data();
    request_.orderCount = order_.size();
    PutVector(request_.camera, camera.eye);
    PutVector(request_.camera + 3, camera.right);
    PutVector(request_.camera + 6, camera.up);
    PutVector(request_.camera + 9, camera.forward);
    request_.cameraEmpty = camera.empty ? 1 : 0;
    request_.width = options_.size.width;
    request_.height = options_.size.height;
    request_.labels = options_.labels ? 1 : 0;
    request_.labelRanks = options_.labelRanks ? 1 : 0;
    request_.highlighted = options_.highlighted.data();
    request_.highlightedCount = options_.highlighted.size();
    request_.highlightColour[0] = options_.highlightColour.red;
    request_.highlightColour[1] = options_.highlightColour.green;
    request_.highlightColour[2] = options_.highlightColour.blue;
    request_.highlightWords = options_.highlightWords.c_str();
    request_.legend = options_.legend.c_str();
}

// Copies everything, so the result does not depend on the request's memory afterwards. Nothing is
// checked: the arrays have to be as long as their counts say, the offsets must not go past the
// corners, and both texts must be non-null.
PictureInput ReadPictureRequest(const KvxPictureRequest& request) {
    PictureInput input;
    input.format = static_cast<PictureFormat>(request.format);
    input.polygons.resize(request.elementCount);
    for (std::size_t e = 0; e < request.elementCount; ++e) {
        Polygon& polygon = input.polygons[e];
        // Offsets count corners, not floats: with 0, 3, 7 element 1 has corners 3 to 6, which are
        // floats 9 to 20.
        for (std::size_t c = request.firstCorner[e]; c < request.firstCorner[e + 1]; ++c) {
            const float* v = request.corners + 3 * c;
            polygon.vertices.push_back({v[0], v[1], v[2]});
        }
        const float* p = request.planes + 4 * e;
        polygon.plane = {{p[0], p[1], p[2]}, p[3]};
    }
    input.order.assign(request.order, request.order + request.orderCount);
    input.camera.eye = VectorAt(request.camera);
    input.camera.right = VectorAt(request.camera + 3);
    input.camera.up = VectorAt(request.camera + 6);
    input.camera.forward = VectorAt(request.camera + 9);
    input.camera.empty = request.cameraEmpty != 0;
    PictureOptions& o = input.options;
    o.size = {request.width, request.height};
    o.labels = request.labels != 0;
    o.labelRanks = request.labelRanks != 0;
    o.highlighted.assign(request.highlighted, request.highlighted + request.highlightedCount);
    o.highlightColour = {request.highlightColour[0], request.highlightColour[1],
                         request.highlightColour[2]};
    o.highlightWords = request.highlightWords;
    o.legend = request.legend;
    return input;
}

bool CallDrawPicture(KvxDrawPicture draw, const KvxPictureRequest& request,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    Collected collected{&bytes, &error};
    const KvxPictureOutput output{&collected, CollectBytes, CollectError};
    const bool drawn = draw(&request, &output) != 0;
    // Looked at before drawn, because draw cannot see that a callback ran out of room: it may
    // return 1 while bytes holds only part of the picture or none of it.
    if (collected.failed) {
        bytes.clear();
        error = "cannot draw the picture: out of memory";
        return false;
    }
    if (!drawn) bytes.clear();
    return drawn;
}

}  // namespace kvx
