// Pictures as file bytes: PNG, SVG or PDF, chosen by the file name.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/kvx/render/picture_options.h"

namespace kvx {

// Runs paint on a fresh surface of width x height pixels (points for PDF,
// which has no pixels) and returns the encoded file in bytes, all in memory so that the
// caller can replace the target file atomically. False with error set when
// cairo reports a failure.
bool RenderPicture(PictureFormat format, int width, int height,
                   const std::function<void(cairo_t*)>& paint, std::vector<std::uint8_t>& bytes,
                   std::string& error);

}  // namespace kvx
