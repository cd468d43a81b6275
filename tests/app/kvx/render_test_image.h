// Reading back the PNG pictures that the render tests make.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvx {

struct Pixel {
    int red, green, blue;
};

// A decoded PNG; ok() is false for bytes that are not one.
class Image {
public:
    explicit Image(const std::vector<std::uint8_t>& png) {
        struct Reader {
            const std::vector<std::uint8_t>* bytes;
            std::size_t at;
        } reader{&png, 0};
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(data, r->bytes->data() + r->at, length);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    }
    ~Image() { cairo_surface_destroy(surface_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // Outside the image: a colour no test accepts.
    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width() || y >= height()) return {-1, -1, -1};
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) +
            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
        std::uint32_t p = 0;
        std::memcpy(&p, row + static_cast<std::ptrdiff_t>(4) * x, 4);
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                static_cast<int>(p & 255)};
    }

private:
    cairo_surface_t* surface_ = nullptr;
};

inline bool IsBackground(const Pixel& p) { return p.red == 255 && p.green == 255 && p.blue == 255; }
// The warning colour under any shading; neither face colour comes close.
inline bool IsWarning(const Pixel& p) {
    return p.red > 60 && p.red > 3 * p.green && p.red > 3 * p.blue;
}
inline bool IsDark(const Pixel& p) { return p.red + p.green + p.blue < 150; }

}  // namespace kvx
