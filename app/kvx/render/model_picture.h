// A picture of a model: its elements projected from a camera, flat-shaded,
// outlined, and painted in a given order.
#pragma once

#include <cairo.h>
#include <kvx/geometry/polygon_set.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/kvx/render/picture_camera.h"
#include "app/kvx/render/picture_file.h"

namespace kvx {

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
    // One line at the foot of the picture, after a swatch of the highlight
    // colour when some element is highlighted; none when empty.
    std::string legend;
};

// The foot line as it is set: wrapped into lines no wider than the picture,
// and set smaller when the lines would not fit a third of its height.
struct FootLines {
    std::vector<std::string> lines;
    double fontSize = 12.0;
    double lineHeight = 12.0;  // baseline to baseline
    double height = 0.0;       // the band at the foot that the lines take
    double textLeft = 0.0;     // where the text begins, after the swatch
};
// cr measures the text; its font face is the picture's.
FootLines LayFootLines(cairo_t* cr, const PictureOptions& options);

// A label's place: centred at (x, y), its text box width x height, in pixels.
struct LabelPlace {
    std::int32_t element = -1;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};
// Where --labels puts each label: on a part of its element that the
// picture shows, deep enough inside for the text; the elements that show
// the most area first, and none on top of another. An element that shows
// too little keeps no label.
std::vector<LabelPlace> PlaceLabels(const PolygonList& polygons,
                                    std::span<const std::int32_t> order, const Camera& camera,
                                    const PictureOptions& options);

// A line of text in the picture: its start at (x, y) on the baseline, in
// pixels, in the picture's bold sans-serif font of size pixels, dark with
// a light rim rimWidth wide.
struct PictureText {
    std::string text;
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
    double rimWidth = 0.0;
};

// Paints the elements of order in that order (a later one covers an
// earlier one) on cr, whose surface is options.size. Elements without
// vertices are not drawn; indices out of range are skipped. With texts,
// the labels and the foot line are put there instead of being drawn.
void PaintModelPicture(cairo_t* cr, const PolygonList& polygons,
                       std::span<const std::int32_t> order, const Camera& camera,
                       const PictureOptions& options, std::vector<PictureText>* texts = nullptr);

// texts as SVG <text> elements, put before the document's closing </svg>.
void AppendSvgTexts(const std::vector<PictureText>& texts, std::vector<std::uint8_t>& svg);

// PaintModelPicture on a surface of the format, encoded in bytes.
bool MakeModelPicture(PictureFormat format, const PolygonList& polygons,
                      std::span<const std::int32_t> order, const Camera& camera,
                      const PictureOptions& options, std::vector<std::uint8_t>& bytes,
                      std::string& error);

}  // namespace kvx
