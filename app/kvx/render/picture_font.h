// The pictures' typeface: bold sans-serif, the same letters on every system.
#pragma once

#include <cairo.h>

namespace kvx {

// Makes the typeface cr's current font face; the size is left as it is.
void SelectPictureFont(cairo_t* cr);

}  // namespace kvx
