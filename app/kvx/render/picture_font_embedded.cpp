#include <cairo-ft.h>
#include <freetype/freetype.h>

#include <cstddef>

#include "app/kvx/render/picture_font.h"

// The font file that fontconfig gives the Linux build, put into the program
// itself: Windows has no fontconfig, and its own fonts would draw other letters.
// clang-format off
asm(".section .rdata,\"dr\"\n"
    ".balign 16\n"
    "kvx_picture_font_bytes:\n"
    ".incbin \"" KVX_PICTURE_FONT_FILE "\"\n"
    "kvx_picture_font_end:\n"
    ".balign 8\n"
    "kvx_picture_font_size:\n"
    ".quad kvx_picture_font_end - kvx_picture_font_bytes\n"
    ".text\n");
// clang-format on
extern "C" const unsigned char kvx_picture_font_bytes[];
extern "C" const std::size_t kvx_picture_font_size;

namespace kvx {

namespace {

// Made once and kept for the program's life, as cairo needs the FreeType
// face for as long as the font face lives; cairo locks the face for each use.
cairo_font_face_t* EmbeddedFace() {
    static cairo_font_face_t* const face = [] {
        FT_Library library = nullptr;
        FT_Face ft_face = nullptr;
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Memory_Face(library, kvx_picture_font_bytes,
                               static_cast<FT_Long>(kvx_picture_font_size), 0, &ft_face) != 0) {
            return static_cast<cairo_font_face_t*>(nullptr);
        }
        // fontconfig's choice for this font on Linux: no embedded bitmaps.
        return cairo_ft_font_face_create_for_ft_face(ft_face, FT_LOAD_NO_BITMAP);
    }();
    return face;
}

}  // namespace

void SelectPictureFont(cairo_t* cr) {
    cairo_font_face_t* face = EmbeddedFace();
    if (face == nullptr) {
        // The font is part of the program, so this is out of memory; cairo's
        // own fallback still draws text.
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        return;
    }
    cairo_set_font_face(cr, face);
    // As on Linux, where cairo asks fontconfig once, for the surface the font
    // is first used on, and keeps the answer for every later surface: slight
    // hinting (Debian's setting) when that surface is in pixels, none when it
    // is a vector one, which asks for none. Vector surfaces always get none.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), options);
    static const cairo_hint_style_t firstAnswer =
        cairo_font_options_get_hint_style(options) == CAIRO_HINT_STYLE_DEFAULT
            ? CAIRO_HINT_STYLE_SLIGHT
            : CAIRO_HINT_STYLE_NONE;
    if (cairo_font_options_get_hint_style(options) == CAIRO_HINT_STYLE_DEFAULT) {
        cairo_font_options_set_hint_style(options, firstAnswer);
    }
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace kvx
