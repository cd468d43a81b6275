#include "app/kvx/render/picture_font.h"

namespace kvx {

// fontconfig picks the system's bold sans-serif (DejaVu Sans Bold on Debian).
void SelectPictureFont(cairo_t* cr) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
}

}  // namespace kvx
