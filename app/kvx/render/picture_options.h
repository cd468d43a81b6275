// What a picture is to show, as kvx's options give it: plain values, no
// drawing library, so that kvx reads them before the drawing code is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

enum class PictureFormat { Png, Svg, Pdf };

// By the extension, .png, .svg or .pdf in any case; false for any other.
bool PictureFormatForPath(const std::string& path, PictureFormat& format);

struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

inline constexpr Rgb BACKGROUND_COLOUR{1.0, 1.0, 1.0};
// The side the element's plane faces, and the other one: a face wound the
// wrong way shows in the second colour.
inline constexpr Rgb FRONT_FACE_COLOUR{0.56, 0.71, 0.90};
inline constexpr Rgb BACK_FACE_COLOUR{0.80, 0.76, 0.62};
inline constexpr Rgb OUTLINE_COLOUR{0.10, 0.11, 0.13};
inline constexpr Rgb WARNING_COLOUR{0.93, 0.13, 0.09};

struct PictureSize {
    int width = 800;
    int height = 600;
};

inline constexpr int MIN_PICTURE_SIDE = 16;
inline constexpr int MAX_PICTURE_SIDE = 8192;

// "WxH" in pixels, each side MIN_PICTURE_SIDE to MAX_PICTURE_SIDE.
bool ParsePictureSize(const std::string& text, PictureSize& size, std::string& error);

struct PictureOptions {
    PictureSize size;
    bool labels = false;  // each element's index where it shows (PlaceLabels)
    // With labels: each element's drawing rank instead, its place in the
    // order painted (1 for the first drawn).
    bool labelRanks = false;
    std::vector<std::int32_t> highlighted;
    Rgb highlightColour = WARNING_COLOUR;
    std::string highlightWords = "marked";  // what the highlight colour means, in the key
    // One line at the foot of the picture, what it shows; none when empty.
    std::string legend;
};

}  // namespace kvx
