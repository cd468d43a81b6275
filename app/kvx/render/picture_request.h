// A picture to draw as plain data: what kvx hands the drawing code, which
// outside Windows is a program of its own (kvx-render, picture_wire.h), run
// only when a picture is made, so that no other subcommand pays for cairo
// and its libraries. Nothing but C types crosses, and no state: the drawing
// code keeps no copy of the core's.
#pragma once

#include <kvx/geometry/polygon_set.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/common/view_camera.h"
#include "app/kvx/render/picture_options.h"

extern "C" {

struct KvxPictureRequest {
    int format;  // a kvx::PictureFormat
    // Element e's corners are corners[3 * firstCorner[e]] up to
    // corners[3 * firstCorner[e + 1]] (x, y, z each); its plane is
    // planes[4 * e] (normal x, y, z, distance).
    std::size_t elementCount;
    const std::size_t* firstCorner;
    const float* corners;
    const float* planes;
    const std::int32_t* order;
    std::size_t orderCount;
    double camera[12];  // eye, right, up, forward
    int cameraEmpty;
    int width;
    int height;
    int labels;
    int labelRanks;
    const std::int32_t* highlighted;
    std::size_t highlightedCount;
    double highlightColour[3];
    const char* highlightWords;
    const char* legend;
};

// Where the drawing goes: the file's bytes, or the reason there are none.
struct KvxPictureOutput {
    void* sink;
    void (*bytes)(void* sink, const unsigned char* data, std::size_t size);
    void (*error)(void* sink, const char* text);
};

// The drawing code's one entry: 1 when output has the picture's bytes, 0
// when it has an error.
int kvx_draw_picture(const KvxPictureRequest* request, const KvxPictureOutput* output);
using KvxDrawPicture = decltype(&kvx_draw_picture);

}  // extern "C"

namespace kvx {

// kvx's side: a request that points into this object's arrays, so it lives
// as long as the request is used.
class PictureRequest {
public:
    PictureRequest(PictureFormat format, const PolygonList& polygons,
                   std::span<const std::int32_t> order, const Camera& camera,
                   const PictureOptions& options);
    PictureRequest(const PictureRequest&) = delete;
    PictureRequest& operator=(const PictureRequest&) = delete;
    const KvxPictureRequest& Get() const { return request_; }

private:
    std::vector<std::size_t> firstCorner_;
    std::vector<float> corners_;
    std::vector<float> planes_;
    std::vector<std::int32_t> order_;
    PictureOptions options_;
    KvxPictureRequest request_{};
};

// The drawing code's side: the request's values as the picture code takes them.
struct PictureInput {
    PictureFormat format = PictureFormat::Png;
    PolygonList polygons;
    std::vector<std::int32_t> order;
    Camera camera;
    PictureOptions options;
};
PictureInput ReadPictureRequest(const KvxPictureRequest& request);

// Calls draw with an output that collects into bytes and error.
bool CallDrawPicture(KvxDrawPicture draw, const KvxPictureRequest& request,
                     std::vector<std::uint8_t>& bytes, std::string& error);

// kvx's way to the drawing code: the drawing program run from where it is
// installed, or the code linked in (one file per system); error says why
// when there is no picture.
bool DrawPicture(const PictureRequest& request, std::vector<std::uint8_t>& bytes,
                 std::string& error);

}  // namespace kvx
