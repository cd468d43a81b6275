// A picture of a model: its elements projected from a camera, flat-shaded,
// outlined, and painted in a given order.
#pragma once

#include <cairo.h>
#include <kvx/geometry/polygon_set.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/common/view_camera.h"
#include "app/kvx/render/picture_file.h"
#include "app/kvx/render/picture_options.h"

namespace kvx {

// One entry of the key at the picture's foot: a colour the drawing uses and
// what it means, or words alone (the labels' meaning).
struct KeyEntry {
    bool swatch = false;
    Rgb colour;
    std::string words;
};
// The entries, in the order shown: the two face colours, the highlight
// colour when some element has it, and what the labels' numbers are.
std::vector<KeyEntry> PictureKey(const PictureOptions& options);

// A key entry where it is set: its swatch's left edge, or its words' when
// it has none, on the key row row (0 for the first).
struct KeyPlace {
    KeyEntry entry;
    double x = 0.0;
    std::size_t row = 0;
};

// The foot as it is set: the foot line wrapped into lines no wider than the
// picture, the key's entries below it in rows, all set smaller when they
// would not fit a third of its height.
struct FootLines {
    std::vector<std::string> lines;
    std::vector<KeyPlace> key;
    std::size_t keyRows = 0;
    double fontSize = 12.0;
    double lineHeight = 12.0;  // baseline to baseline
    double height = 0.0;       // the band at the foot that the lines take
    double textLeft = 0.0;     // where the text begins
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

// An element as an SVG shape: a filled and outlined polygon, a line or a
// point, its corners in pixels, its colour as shaded.
struct PictureShape {
    std::int32_t element = -1;
    std::vector<double> points;  // x, y, x, y, ...
    Rgb fill;
    double lineWidth = 1.0;
    std::string title;  // "element 3, drawn 5th of 14"
};

// What an SVG file holds as its own elements rather than as cairo's paths:
// the element shapes, each with an id and a title, and the texts.
struct SvgParts {
    std::vector<PictureShape> shapes;
    std::vector<PictureText> texts;
};

// Paints the elements of order in that order (a later one covers an
// earlier one) on cr, whose surface is options.size. Elements without
// vertices are not drawn; indices out of range are skipped. With svg, the
// element shapes, the labels and the foot's words are put there instead of
// being drawn.
void PaintModelPicture(cairo_t* cr, const PolygonList& polygons,
                       std::span<const std::int32_t> order, const Camera& camera,
                       const PictureOptions& options, SvgParts* svg = nullptr);

// The parts as SVG elements, put before the document's closing </svg>: the
// shapes as <path id="element-N"> (or <circle>) with a <title>, then the
// texts as <text>.
void AppendSvgParts(const SvgParts& parts, std::vector<std::uint8_t>& svg);

// PaintModelPicture on a surface of the format, encoded in bytes.
bool MakeModelPicture(PictureFormat format, const PolygonList& polygons,
                      std::span<const std::int32_t> order, const Camera& camera,
                      const PictureOptions& options, std::vector<std::uint8_t>& bytes,
                      std::string& error);

}  // namespace kvx
