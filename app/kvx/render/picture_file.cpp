/*
 * Draws through cairo into a byte vector in the format asked for. RenderPicture makes the surface,
 * lets the caller's paint draw on it and then finishes it, while AppendBytes takes the encoded
 * stream as cairo produces it. PNG is encoded in one step after painting; SVG and PDF may write at
 * any time until the surface is finished, so bytes has to stay in place until then.
 */
#include "app/kvx/render/picture_file.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

namespace kvx {

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    // No exception may cross back into cairo.
    try {
        bytes->insert(bytes->end(), data, data + length);
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool Failed(cairo_status_t status, std::string& error) {
    if (status == CAIRO_STATUS_SUCCESS) return false;
    error = "cannot draw the picture: ";
    error += cairo_status_to_string(status);
    return true;
}

}  // namespace

bool RenderPicture(PictureFormat format, int width, int height,
                   const std::function<void(cairo_t*)>& paint, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    bytes.clear();
    cairo_surface_t* surface = nullptr;
    switch (format) {
        case PictureFormat::Png:
            // A fresh RGB24 image is black and has no alpha, so paint has to lay down its own
            // background.
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            break;
        case PictureFormat::Svg:
            surface = cairo_svg_surface_create_for_stream(AppendBytes, &bytes, width, height);
            // Sized in pixels, as --size says, not in points.
            cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
            break;
        case PictureFormat::Pdf:
            surface = cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width, height);
            break;
    }
    // cairo hands back an error surface rather than null when it fails.
    if (Failed(cairo_surface_status(surface), error)) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    // A cairo context keeps its first error and ignores later drawing, so one check after paint
    // covers all of it.
    bool ok = !Failed(cairo_status(cr), error);
    cairo_destroy(cr);
    if (ok && format == PictureFormat::Png) {
        cairo_surface_flush(surface);
        ok = !Failed(cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes), error);
    }
    // Finishing a vector surface writes the rest of its stream.
    cairo_surface_finish(surface);
    // For SVG and PDF, an AppendBytes that ran out of room while finishing shows up here.
    if (ok) ok = !Failed(cairo_surface_status(surface), error);
    cairo_surface_destroy(surface);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace kvx
