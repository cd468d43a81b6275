// The drawing code's entry, called across a C interface: no exception
// may leave it.
#include <new>

#include "app/kvx/render/model_picture.h"
#include "app/kvx/render/picture_request.h"

// The bytes and the error text are locals here, so the output's callbacks have to copy what they
// are given before they return, as CollectBytes and CollectError do.
extern "C" int kvx_draw_picture(const KvxPictureRequest* request, const KvxPictureOutput* output) {
    try {
        const kvx::PictureInput input = kvx::ReadPictureRequest(*request);
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!kvx::MakeModelPicture(input.format, input.polygons, input.order, input.camera,
                                   input.options, bytes, error)) {
            output->error(output->sink, error.c_str());
            return 0;
        }
        output->bytes(output->sink, bytes.data(), bytes.size());
        return 1;
    } catch (const std::bad_alloc&) {
        // A literal, so that reporting the lack of memory needs none here.
        output->error(output->sink, "cannot draw the picture: out of memory");
    } catch (...) {
        output->error(output->sink, "cannot draw the picture");
    }
    return 0;
}
