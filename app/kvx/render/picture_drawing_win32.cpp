// On Windows cairo is linked into kvx statically, with no library chain to
// load: the drawing code is called directly.
#include "app/kvx/render/picture_request.h"

namespace kvx {

bool DrawPicture(const PictureRequest& request, std::vector<std::uint8_t>& bytes,
                 std::string& error) {
    return CallDrawPicture(kvx_draw_picture, request.Get(), bytes, error);
}

}  // namespace kvx
