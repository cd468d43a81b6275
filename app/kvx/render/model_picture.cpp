/*
 * Turns a list of polygons into a shaded picture, on a cairo context or as encoded file bytes. The
 * foot text is laid out first, because its height decides how much room the model gets; then the
 * projected bounding box is fitted into the rest, and that one layout carries model points to the
 * surface. Elements are painted in the caller's order, labels go on top of them, and the foot
 * comes last. Labels are placed from a second, hidden rendering in which colours are element
 * numbers, so that a label lands where its element shows. For SVG, shapes and words are collected
 * while painting and spliced into cairo's finished document as elements of their own.
 */
#include "app/kvx/render/model_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>
#include <string_view>

#include "app/kvx/render/picture_font.h"

namespace kvx {

namespace {

struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

// Where the projected model lands on the surface, and the sizes of its marks.
struct Layout {
    // Pixels per projected unit. It stays 1 when there are no vertices or they all project to one
    // point, as no extent exists to divide by.
    double scale = 1.0;
    ProjectedPoint centre;  // of the projected vertices' bounding box
    ScreenPoint target;     // where that centre is drawn
    double lineWidth = 1.0;
    double fontSize = 12.0;
    double legendHeight = 0.0;
};

// With target (400, 300), centre (1, 2) and scale 100, the projected point (1.5, 2.5) lands at
// (450, 250): half a unit right and half a unit up.
ScreenPoint ToScreen(const Layout& layout, const ProjectedPoint& p) {
    // Screen y runs downwards.
    return {layout.target.x + (p.x - layout.centre.x) * layout.scale,
            layout.target.y - (p.y - layout.centre.y) * layout.scale};
}

// A 32nd of the shorter side: 800 x 600 gives 18.75. Shorter sides under 288 stay at 9 and those
// over 640 at 20.
double FontSizeFor(const PictureSize& size) {
    return std::clamp(std::min(size.width, size.height) / 32.0, 9.0, 20.0);
}

// Finds the scale and offset that fit the projected model in the picture less its margins and
// foot. For 800 x 600 with a foot of 60 the margin is 36, the area 728 x 468 and the target (400,
// 270), so the model is centred above the foot, not in the whole picture. The painting and the
// label placing both get their layout here and must pass the same camera and options to agree.
Layout FitModel(const PolygonList& polygons, const Camera& camera, const PictureOptions& options,
                double legendHeight) {
    Layout layout;
    const double width = options.size.width;
    const double height = options.size.height;
    const double side = std::min(width, height);
    layout.lineWidth = std::max(0.75, side / 700.0);
    layout.fontSize = FontSizeFor(options.size);
    layout.legendHeight = legendHeight;
    const double margin = std::max(4.0, 0.06 * side);
    // Margins and foot together may take more than a tiny picture has; the floor of 1 keeps the
    // scale positive, so the model is not mirrored.
    const double areaWidth = std::max(1.0, width - 2 * margin);
    const double areaHeight = std::max(1.0, height - 2 * margin - layout.legendHeight);
    layout.target = {width / 2, margin + areaHeight / 2};

    // The box starts inside out, so the first vertex sets all four sides. With no vertices it
    // stays that way, which the test after the loop detects.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Polygon& polygon : polygons) {
        for (const Vec3& v : polygon.vertices) {
            const ProjectedPoint p = Project(camera, v);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (!(minX <= maxX) || !(minY <= maxY)) return layout;  // nothing to draw
    layout.centre = {(minX + maxX) / 2, (minY + maxY) / 2};
    const double extentX = maxX - minX;
    const double extentY = maxY - minY;
    constexpr double tiny = 1e-12;
    if (extentX < tiny && extentY < tiny) return layout;  // a single point: keep it centred
    // The tighter axis decides, so proportions are kept: extents of 2 x 1 in an area of 728 x 468
    // give min(364, 468) = 364. An axis without extent offers infinity and leaves the choice to
    // the other; both cannot be infinite here, since that case has returned.
    layout.scale =
        std::min(extentX < tiny ? std::numeric_limits<double>::infinity() : areaWidth / extentX,
                 extentY < tiny ? std::numeric_limits<double>::infinity() : areaHeight / extentY);
    return layout;
}

void SetColour(cairo_t* cr, const Rgb& c, double brightness = 1.0) {
    cairo_set_source_rgb(cr, c.red * brightness, c.green * brightness, c.blue * brightness);
}

// Flat shading from a light above and to the left of the eye; the face is
// lit on the side that the eye sees.
struct Shade {
    // These defaults also serve a polygon whose plane normal has no usable length: it counts as a
    // front face of middling brightness.
    bool facesEye = true;
    double brightness = 0.75;
};

// Decides which side of the polygon's plane the eye is on, then how directly that side meets the
// light. Brightness runs from 0.45 for a face turned away from the light to 1.0 for one that meets
// it squarely, so an unlit face keeps its hue.
Shade ShadeOf(const Polygon& polygon, const Camera& camera) {
    const Vec3& n = polygon.plane.normal;
    const double length = std::sqrt(double{n.x} * n.x + double{n.y} * n.y + double{n.z} * n.z);
    Shade shade;
    if (!std::isfinite(length) || length == 0.0) return shade;
    const CameraVector normal{n.x / length, n.y / length, n.z / length};
    // The normal goes in as stored, not normalised, because the plane's distance belongs to that
    // length. Only the sign is used; an eye exactly in the plane counts as seeing the front.
    const double eyeDistance =
        DotWith({n.x, n.y, n.z}, camera.eye) + static_cast<double>(polygon.plane.distance);
    shade.facesEye = !(eyeDistance < 0.0);
    const CameraVector toEye{-camera.forward.x, -camera.forward.y, -camera.forward.z};
    // The light is built from the camera's own axes, so it turns with the view. With unit axes at
    // right angles its length is about 0.994, and a face seen straight on gets 0.45 + 0.55 *
    // 0.755, about 0.87.
    CameraVector light{-0.35 * camera.right.x + 0.55 * camera.up.x + 0.75 * toEye.x,
                       -0.35 * camera.right.y + 0.55 * camera.up.y + 0.75 * toEye.y,
                       -0.35 * camera.right.z + 0.55 * camera.up.z + 0.75 * toEye.z};
    const double lightLength = std::sqrt(DotWith(light, light));
    light = {light.x / lightLength, light.y / lightLength, light.z / lightLength};
    // For a back face the normal points away from the eye; changing the sign lights the side that
    // is seen.
    const double lit = DotWith(normal, light) * (shade.facesEye ? 1.0 : -1.0);
    shade.brightness = 0.45 + 0.55 * std::max(0.0, lit);
    return shade;
}

Rgb Shaded(const Rgb& c, double brightness) {
    return {c.red * brightness, c.green * brightness, c.blue * brightness};
}

// Drawn on cr, or put into shape (for SVG) with the colour it would have.
void DrawElement(cairo_t* cr, const Polygon& polygon, const Rgb& base, const Shade& shade,
                 const Camera& camera, const Layout& layout, PictureShape* shape) {
    // The polygon must have at least one vertex, since the drawing below reads points[0];
    // PaintModelPicture skips empty ones before it calls.
    std::vector<ScreenPoint> points;
    points.reserve(polygon.vertices.size());
    for (const Vec3& v : polygon.vertices) points.push_back(ToScreen(layout, Project(camera, v)));
    // The shape gets the same factors as the cairo drawing below: 0.8 brightness and 2.5 line
    // widths for points and lines, the face's shade and one line width otherwise. A change to one
    // branch needs the same change in the other, or SVG files will differ from the other formats.
    if (shape != nullptr) {
        for (const ScreenPoint& p : points) shape->points.insert(shape->points.end(), {p.x, p.y});
        shape->fill = Shaded(base, points.size() < 3 ? 0.8 : shade.brightness);
        shape->lineWidth = (points.size() < 3 ? 2.5 : 1.0) * layout.lineWidth;
        return;
    }
    if (points.size() == 1) {
        // A point or a line has no face to shade: drawn as a mark of its colour.
        cairo_arc(cr, points[0].x, points[0].y, 2.5 * layout.lineWidth, 0, 2 * std::numbers::pi);
        SetColour(cr, base, 0.8);
        cairo_fill(cr);
        return;
    }
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr, points[k].x, points[k].y);
    if (points.size() == 2) {
        SetColour(cr, base, 0.8);
        cairo_set_line_width(cr, 2.5 * layout.lineWidth);
        cairo_stroke(cr);
        return;
    }
    cairo_close_path(cr);
    SetColour(cr, base, shade.brightness);
    // The path is kept for the outline, which is stroked second so that the fill does not cover
    // its inner half.
    cairo_fill_preserve(cr);
    SetColour(cr, OUTLINE_COLOUR);
    cairo_set_line_width(cr, layout.lineWidth);
    cairo_stroke(cr);
}

// Dark text with a light rim, readable on any face; into texts instead
// when there are texts.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double lineWidth,
              SvgParts* svg) {
    // The context's font size is read back from its font matrix, where cairo_set_font_size puts it
    // as the vertical scale. Callers must therefore set the size on cr even when nothing is drawn
    // there.
    if (svg != nullptr) {
        cairo_matrix_t font;
        cairo_get_font_matrix(cr, &font);
        svg->texts.push_back({text, x, y, font.yy, 2.5 * lineWidth});
        return;
    }
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text.c_str());
    SetColour(cr, BACKGROUND_COLOUR);
    cairo_set_line_width(cr, 2.5 * lineWidth);
    // The stroke is centred on the letters' outlines, so the fill that follows covers its inner
    // half and 1.25 line widths of rim remain outside. Filling first would let the rim eat into
    // the letters.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_fill(cr);
}

// The foot line, then the key: each colour's swatch and its words.
void DrawLegend(cairo_t* cr, const PictureOptions& options, const FootLines& foot,
                const Layout& layout, SvgParts* svg) {
    // The foot is set upwards from the picture's bottom edge. Its height holds one line height per
    // row plus 0.45 of the type size, and that remainder lies below the last baseline, for
    // descenders.
    const double top = options.size.height - foot.height;
    cairo_set_font_size(cr, foot.fontSize);
    for (std::size_t k = 0; k < foot.lines.size(); ++k) {
        DrawText(cr, foot.lines[k], foot.textLeft,
                 top + foot.lineHeight * static_cast<double>(k + 1), layout.lineWidth * 0.6, svg);
    }
    for (const KeyPlace& place : foot.key) {
        // Key rows continue the count of the text lines: after two lines, key row 0 stands on the
        // third baseline.
        const double baseline =
            top + foot.lineHeight * static_cast<double>(foot.lines.size() + place.row + 1);
        double x = place.x;
        if (place.entry.swatch) {
            const double side = foot.fontSize;
            // Swatches are drawn on cr in every format; only the words can go to svg.
            cairo_rectangle(cr, x, baseline - side * 0.85, side, side);
            SetColour(cr, place.entry.colour);
            cairo_fill_preserve(cr);
            SetColour(cr, OUTLINE_COLOUR);
            cairo_set_line_width(cr, layout.lineWidth);
            cairo_stroke(cr);
            // The same 1.4 type sizes that WrapKey reckons for a swatch and its space; were they
            // to differ, entries could overlap or run past the edge.
            x += side * 1.4;
        }
        DrawText(cr, place.entry.words, x, baseline, layout.lineWidth * 0.6, svg);
    }
    // Puts back the size that the layout gives the labels, as the foot may have been set smaller.
    cairo_set_font_size(cr, layout.fontSize);
}

// The advance, not the inked width, so that spaces at the ends of the text count too.
double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Words into lines of at most room wide; false when one word alone is wider.
bool WrapWords(cairo_t* cr, const std::vector<std::string>& words, double room,
               std::vector<std::string>& lines) {
    // Fills each line greedily. On failure lines holds only what was finished before the word that
    // is too wide, so the caller must not take it as the whole text.
    lines.clear();
    std::string line;
    for (const std::string& word : words) {
        if (TextWidth(cr, word) > room) return false;
        // The joined line is measured as a whole instead of adding word widths, which counts the
        // space between them as the font sets it.
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(cr, longer) > room) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return true;
}

// The key's entries in rows of at most room wide, from left; false when one
// entry alone is wider.
bool WrapKey(cairo_t* cr, const std::vector<KeyEntry>& entries, double left, double room,
             double size, std::vector<KeyPlace>& places, std::size_t& rows) {
    // Places entries left to right and starts a new row when the next would pass the room. With
    // room 300, size 10 and entries 120 wide, the second starts at 132 and ends at 252; the third
    // would start at 264 and end at 384, so it opens row 1. No entries give no rows, and on
    // failure places is incomplete.
    places.clear();
    rows = 0;
    double x = 0.0;  // from left, on the current row
    for (const KeyEntry& entry : entries) {
        const double width = (entry.swatch ? size * 1.4 : 0.0) + TextWidth(cr, entry.words);
        if (width > room) return false;
        // The first entry opens the first row, so rows - 1 below cannot wrap round from zero.
        if (rows == 0) rows = 1;
        // An entry at the start of a row is never moved down: it is known to fit, and moving it
        // would leave an empty row.
        if (x > 0.0 && x + width > room) {
            ++rows;
            x = 0.0;
        }
        places.push_back({entry, left + x, rows - 1});
        // The gap after an entry counts only when another follows on the same row, so the last one
        // may end flush with the room.
        x += width + size * 1.2;
    }
    return true;
}

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st".
std::string Ordinal(std::size_t n) {
    // The last two digits, because 11 to 13 take "th" in every hundred: 111 gives "111th", but 121
    // gives "121st".
    const std::size_t tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// Each element's label: its index, or its drawing rank (1 for the first
// drawn; an element not drawn keeps its index).
std::vector<std::string> LabelTexts(std::size_t elements, std::span<const std::int32_t> order,
                                    bool ranks) {
    // The rank is the element's first position in order, plus one. For three elements and the
    // order 2, 0, 2, element 2 gets "1" and element 0 gets "2", while element 1 keeps its index.
    // That index cannot be mistaken for a rank in the picture, since an element that is not drawn
    // shows no area and gets no label.
    std::vector<std::string> texts(elements);
    for (std::size_t e = 0; e < elements; ++e) texts[e] = std::to_string(e);
    if (!ranks) return texts;
    std::vector<bool> ranked(elements, false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto e = static_cast<std::size_t>(order[k]);
        // The range tests come before ranked[e], because a negative index has become a huge one in
        // the cast.
        if (order[k] < 0 || e >= elements || ranked[e]) continue;
        texts[e] = std::to_string(k + 1);
        ranked[e] = true;
    }
    return texts;
}

// The label text's box in the current font, rim included.
void LabelBox(cairo_t* cr, const std::string& text, double lineWidth, double& width,
              double& height) {
    // Here the inked size counts, not the advance: the box is tested against the element's area
    // and against other labels. Half the rim's width lies on either side, so one full width is
    // added.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    width = extents.width + 2.5 * lineWidth;
    height = extents.height + 2.5 * lineWidth;
}

// Each element's visible area in a picture of element numbers (painted in
// order, without smoothing, at most 1024 pixels a side), and the point of
// it deepest inside: the one farthest from the area's edge.
struct Visible {
    // Counted in the shrunken picture, so it serves to compare elements with each other, not as an
    // area in picture pixels.
    long pixels = 0;
    int depth = 0;  // in pixels of the picture of numbers, to the area's edge
    int x = 0;
    int y = 0;
};

// Paints each element flat in a colour that encodes its index. Whatever is covered later
// disappears from the pixels, so hidden parts need no geometry: the pixels left are the visible
// area. A distance transform then finds the deepest pixel of each. The result has one entry per
// polygon, with zero pixels for those not seen, and positions that the caller must divide by
// shrink.
std::vector<Visible> VisibleAreas(const PolygonList& polygons, std::span<const std::int32_t> order,
                                  const Camera& camera, const Layout& layout,
                                  const PictureSize& size, double& shrink) {
    // Never enlarges: 2048 x 1000 gives 0.5 and a picture of 1024 x 500, while 800 x 600 stays as
    // it is.
    shrink = std::min(1.0, 1024.0 / std::max(size.width, size.height));
    const int w = std::max(3, static_cast<int>(std::lround(size.width * shrink)));
    const int h = std::max(3, static_cast<int>(std::lround(size.height * shrink)));
    std::vector<Visible> areas(polygons.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // Smoothed edges would blend two colours into a third, which would read as the number of some
    // unrelated element.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // From here on, coordinates are given in full-size picture pixels, as ToScreen returns them,
    // and cairo shrinks them.
    cairo_scale(cr, shrink, shrink);
    for (const std::int32_t element : order) {
        if (element < 0 || static_cast<std::size_t>(element) >= polygons.size()) continue;
        const Polygon& polygon = polygons[static_cast<std::size_t>(element)];
        if (polygon.vertices.size() < 3) continue;  // points and lines have no area to hold a label
        bool first = true;
        for (const Vec3& v : polygon.vertices) {
            const ScreenPoint p = ToScreen(layout, Project(camera, v));
            if (first) {
                cairo_move_to(cr, p.x, p.y);
            } else {
                cairo_line_to(cr, p.x, p.y);
            }
            first = false;
        }
        cairo_close_path(cr);
        // The element's number plus one as the colour; 0 is the background.
        const std::uint32_t id = static_cast<std::uint32_t>(element) + 1;
        // Element 299 has id 300, which is 1 * 256 + 44: red 0, green 1, blue 44. Dividing by 255
        // lets each byte come back unchanged from the 8-bit channel.
        cairo_set_source_rgb(cr, ((id >> 16U) & 0xFFU) / 255.0, ((id >> 8U) & 0xFFU) / 255.0,
                             (id & 0xFFU) / 255.0);
        cairo_fill(cr);
    }
    // Cairo requires pending drawing to be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto at = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    };
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            // Rows are stride bytes apart, which need not be 4 * w. The pixel is a 32-bit word in
            // native byte order whose top byte is unused in this format, hence the mask.
            std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, 4);
            ids[at(x, y)] = pixel & 0xFFFFFFU;
        }
    }
    // The pixel data belongs to the surface, so it may go only now that the numbers are copied
    // into ids.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    // Chessboard distance to the edge of each pixel's own area: a pixel
    // next to another area or the border is 1, and the two passes carry it in.
    constexpr int FAR = 1 << 28;
    // Large enough to lose against any real distance, yet small enough that adding 1 cannot
    // overflow an int.
    std::vector<int> depth(ids.size(), FAR);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t id = ids[at(x, y)];
            // The border tests come first and cut the condition short, so the neighbours are
            // looked up only where they exist.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || ids[at(x - 1, y)] != id ||
                ids[at(x + 1, y)] != id || ids[at(x, y - 1)] != id || ids[at(x, y + 1)] != id) {
                depth[at(x, y)] = 1;
            }
        }
    }
    // Downwards and rightwards, each pixel takes one more than the least of the four neighbours
    // already settled: left and the three above. The first row and the side columns are skipped,
    // as they are 1 already and lack some neighbours.
    for (int y = 1; y < h; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            int& d = depth[at(x, y)];
            d = std::min({d, depth[at(x - 1, y)] + 1, depth[at(x - 1, y - 1)] + 1,
                          depth[at(x, y - 1)] + 1, depth[at(x + 1, y - 1)] + 1});
        }
    }
    // The same in the opposite direction, which brings in the distances from the right and from
    // below. An area five pixels wide, and tall enough, ends as 1, 2, 3, 2, 1 across its middle.
    for (int y = h - 2; y >= 0; --y) {
        for (int x = w - 2; x >= 1; --x) {
            int& d = depth[at(x, y)];
            d = std::min({d, depth[at(x + 1, y)] + 1, depth[at(x + 1, y + 1)] + 1,
                          depth[at(x, y + 1)] + 1, depth[at(x - 1, y + 1)] + 1});
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t id = ids[at(x, y)];
            // Background pixels belong to no element, and the upper test keeps the index inside
            // areas.
            if (id == 0 || id > polygons.size()) continue;
            Visible& area = areas[id - 1];
            ++area.pixels;
            // Strictly greater, so among equally deep pixels the first in reading order wins and
            // the result is repeatable.
            if (depth[at(x, y)] > area.depth) {
                area.depth = depth[at(x, y)];
                area.x = x;
                area.y = y;
            }
        }
    }
    return areas;
}

// Tries one place per visible element, its deepest point, and drops the label if the text does not
// fit there or meets one already placed; it does not look for another place. texts is indexed by
// element, and cr must carry the font and size in which the labels will be drawn.
std::vector<LabelPlace> LabelPlaces(cairo_t* cr, const PolygonList& polygons,
                                    std::span<const std::int32_t> order, const Camera& camera,
                                    const Layout& layout, const PictureSize& size,
                                    const std::vector<std::string>& texts) {
    double shrink = 1.0;
    const std::vector<Visible> areas = VisibleAreas(polygons, order, camera, layout, size, shrink);
    std::vector<std::int32_t> shown;
    for (std::size_t e = 0; e < areas.size(); ++e) {
        if (areas[e].pixels > 0) shown.push_back(static_cast<std::int32_t>(e));
    }
    // The biggest visible faces first: when two labels would meet, theirs stays.
    std::stable_sort(shown.begin(), shown.end(), [&](std::int32_t a, std::int32_t b) {
        return areas[static_cast<std::size_t>(a)].pixels >
               areas[static_cast<std::size_t>(b)].pixels;
    });
    std::vector<LabelPlace> placed;
    const double gap = layout.lineWidth;
    for (const std::int32_t e : shown) {
        const Visible& area = areas[static_cast<std::size_t>(e)];
        LabelPlace label;
        label.element = e;
        LabelBox(cr, texts[static_cast<std::size_t>(e)], layout.lineWidth, label.width,
                 label.height);
        // Deep enough inside that the text lies on the element, not on its neighbours.
        if (area.depth / shrink < std::max(label.height, 0.75 * label.width) / 2) continue;
        // The half moves from the pixel's corner to its middle: pixel 100 at a shrink of 0.5
        // becomes 201.
        label.x = (area.x + 0.5) / shrink;
        label.y = (area.y + 0.5) / shrink;
        const bool meets = std::any_of(placed.begin(), placed.end(), [&](const LabelPlace& p) {
            // Doubled centre distances are compared with the summed sizes, which spares halving
            // each box. Labels meet only if they come closer than the gap on both axes.
            return std::abs(p.x - label.x) * 2 < p.width + label.width + 2 * gap &&
                   std::abs(p.y - label.y) * 2 < p.height + label.height + 2 * gap;
        });
        if (!meets) placed.push_back(label);
    }
    return placed;
}

// A scratch context in the picture's font, for measuring text.
class MeasuringContext {
public:
    explicit MeasuringContext(double fontSize)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)),
          cr_(cairo_create(surface_)) {
        SelectPictureFont(cr_);
        cairo_set_font_size(cr_, fontSize);
    }
    ~MeasuringContext() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // A copy would hold the same two cairo handles and destroy them a second time.
    MeasuringContext(const MeasuringContext&) = delete;
    MeasuringContext& operator=(const MeasuringContext&) = delete;
    cairo_t* get() const { return cr_; }

private:
    // Declared before cr_, because members are initialised in this order and the context is
    // created on the surface.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace

std::vector<KeyEntry> PictureKey(const PictureOptions& options) {
    std::vector<KeyEntry> key{{true, FRONT_FACE_COLOUR, "front side"},
                              {true, BACK_FACE_COLOUR, "back side"}};
    if (!options.highlighted.empty()) {
        key.push_back({true, options.highlightColour, options.highlightWords});
    }
    if (options.labels) {
        key.push_back({false,
                       {},
                       options.labelRanks ? "numbers: drawing ranks, 1 drawn first"
                                          : "numbers: element indices"});
    }
    return key;
}

FootLines LayFootLines(cairo_t* cr, const PictureOptions& options) {
    FootLines foot;
    const std::vector<KeyEntry> key = PictureKey(options);
    const double width = options.size.width;
    std::vector<std::string> words;
    // Splitting at white space folds runs of blanks and line breaks into single spaces. An empty
    // legend gives no words, hence no lines, and the key alone makes up the foot.
    std::istringstream split(options.legend);
    for (std::string word; split >> word;) words.push_back(word);
    // A third of the height at most; smaller type when the lines would take more.
    const double most = options.size.height / 3.0;
    for (double size = FontSizeFor(options.size);; size *= 0.9) {
        foot.fontSize = size;
        foot.lineHeight = 1.25 * size;
        foot.textLeft = size * 0.6;
        // A pixel to spare: at small sizes a glyph's ink runs past its advance.
        const double room = width - foot.textLeft - size * 0.8 - 1.0;
        // The trial sizes must not leak out: the caller's font size is back in force after each
        // round.
        cairo_save(cr);
        cairo_set_font_size(cr, size);
        const bool fits = room > 0 && WrapWords(cr, words, room, foot.lines) &&
                          WrapKey(cr, key, foot.textLeft, room, size, foot.key, foot.keyRows);
        cairo_restore(cr);
        foot.height =
            foot.lineHeight * static_cast<double>(foot.lines.size() + foot.keyRows) + 0.45 * size;
        // The lower bound ends the loop for a picture too small for any type. The last attempt is
        // then returned as it is, perhaps with lines or entries missing.
        if ((fits && foot.height <= most) || size < 0.5) break;
    }
    return foot;
}

// Repeats the layout steps of PaintModelPicture on a context of its own, so a caller can learn the
// places without painting anything.
std::vector<LabelPlace> PlaceLabels(const PolygonList& polygons,
                                    std::span<const std::int32_t> order, const Camera& camera,
                                    const PictureOptions& options) {
    const MeasuringContext measure(FontSizeFor(options.size));
    const FootLines foot = LayFootLines(measure.get(), options);
    const Layout layout = FitModel(polygons, camera, options, foot.height);
    return LabelPlaces(measure.get(), polygons, order, camera, layout, options.size,
                       LabelTexts(polygons.size(), order, options.labelRanks));
}

void PaintModelPicture(cairo_t* cr, const PolygonList& polygons,
                       std::span<const std::int32_t> order, const Camera& camera,
                       const PictureOptions& options, SvgParts* svg) {
    // The font comes before the foot is laid out, since that measures words on cr, and the fit of
    // the model in turn needs the foot's height.
    SelectPictureFont(cr);
    cairo_set_font_size(cr, FontSizeFor(options.size));
    const FootLines foot = LayFootLines(cr, options);
    const Layout layout = FitModel(polygons, camera, options, foot.height);
    SetColour(cr, BACKGROUND_COLOUR);
    cairo_paint(cr);
    // Round joins keep sharp corners, of thin faces and of letter rims alike, from growing long
    // spikes.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    std::vector<bool> highlighted(polygons.size(), false);
    for (const std::int32_t e : options.highlighted) {
        if (e >= 0 && static_cast<std::size_t>(e) < polygons.size()) {
            highlighted[static_cast<std::size_t>(e)] = true;
        }
    }
    std::size_t rank = 0;
    for (const std::int32_t element : order) {
        if (element < 0 || static_cast<std::size_t>(element) >= polygons.size()) continue;
        // Counted before the test for vertices, so an element that has none still takes up a rank.
        ++rank;
        const auto index = static_cast<std::size_t>(element);
        const Polygon& polygon = polygons[index];
        if (polygon.vertices.empty()) continue;
        const Shade shade = ShadeOf(polygon, camera);
        Rgb base = shade.facesEye ? FRONT_FACE_COLOUR : BACK_FACE_COLOUR;
        if (highlighted[index]) base = options.highlightColour;
        PictureShape* shape = nullptr;
        if (svg != nullptr) {
            // The pointer is good only until the next shape is added, which may move the vector's
            // contents; it is used within this round alone.
            shape = &svg->shapes.emplace_back();
            shape->element = element;
            shape->title = "element " + std::to_string(element) + ", drawn " + Ordinal(rank) +
                           " of " + std::to_string(order.size()) +
                           (highlighted[index] ? ", " + options.highlightWords : std::string());
        }
        DrawElement(cr, polygon, base, shade, camera, layout, shape);
    }
    // Labels last, on top, each where its element shows.
    if (options.labels) {
        const std::vector<std::string> labels =
            LabelTexts(polygons.size(), order, options.labelRanks);
        // Placed by text measured on an image surface whatever the format:
        // a vector surface's unhinted metrics could place them otherwise.
        for (const LabelPlace& label : PlaceLabels(polygons, order, camera, options)) {
            cairo_text_extents_t extents;
            const std::string& text = labels[static_cast<std::size_t>(label.element)];
            cairo_text_extents(cr, text.c_str(), &extents);
            // Text starts at its origin, not at its ink, so the bearings are taken off to centre
            // the ink. With a bearing of 1 and a width of 10, a label at x = 100 starts at 94 and
            // its ink spans 95 to 105.
            DrawText(cr, text, label.x - extents.x_bearing - extents.width / 2,
                     label.y - extents.y_bearing - extents.height / 2, layout.lineWidth, svg);
        }
    }
    DrawLegend(cr, options, foot, layout, svg);
}

namespace {

void WriteEscaped(std::ostream& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out << "&amp;";
                break;
            case '<':
                out << "&lt;";
                break;
            case '>':
                out << "&gt;";
                break;
            case '"':
                out << "&quot;";
                break;
            default:
                out << c;
        }
    }
}

// "#8fb5e6": whole steps of 1/255, as the PNG's pixels have them.
std::string HexColour(const Rgb& c) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex = "#";
    for (const double v : {c.red, c.green, c.blue}) {
        // Rounds to the nearest step and clamps, so both digit lookups stay in the table: 0.5
        // gives 127.5, rounded to 128, which is "80".
        const long step = std::clamp(std::lround(v * 255.0), 0L, 255L);
        hex += DIGITS[step / 16];
        hex += DIGITS[step % 16];
    }
    return hex;
}

}  // namespace

// Leaves svg unchanged when there is nothing to add or no closing tag is found. The search runs
// from the back, so the tag found is the outermost one, and what is inserted before it is drawn
// over cairo's own content.
void AppendSvgParts(const SvgParts& parts, std::vector<std::uint8_t>& svg) {
    if (parts.shapes.empty() && parts.texts.empty()) return;
    static constexpr std::string_view END = "</svg>";
    const std::string_view document(reinterpret_cast<const char*>(svg.data()), svg.size());
    const std::size_t end = document.rfind(END);
    if (end == std::string_view::npos) return;
    std::ostringstream out;
    // A global locale could write decimal commas or group digits, which would break the numbers in
    // the attributes.
    out.imbue(std::locale::classic());
    // In the order painted, so a later shape covers an earlier one.
    out << "<g stroke=\"" << HexColour(OUTLINE_COLOUR) << "\" stroke-linejoin=\"round\">\n";
    for (const PictureShape& shape : parts.shapes) {
        const std::size_t corners = shape.points.size() / 2;
        if (corners == 0) continue;
        out << "<";
        if (corners == 1) {
            // The shape's line width serves as the radius: DrawElement stored 2.5 line widths for
            // a point, the radius that it gives cairo_arc.
            out << "circle cx=\"" << shape.points[0] << "\" cy=\"" << shape.points[1] << "\" r=\""
                << shape.lineWidth << "\" stroke=\"none\" fill=\"" << HexColour(shape.fill) << "\"";
        } else {
            out << "path d=\"";
            for (std::size_t k = 0; k < corners; ++k) {
                out << (k == 0 ? "M " : " L ") << shape.points[2 * k] << " "
                    << shape.points[2 * k + 1];
            }
            if (corners == 2) {
                // A line carries its own colour as stroke, overriding the group's outline colour;
                // polygons set no stroke and inherit it.
                out << "\" fill=\"none\" stroke=\"" << HexColour(shape.fill) << "\"";
            } else {
                out << " Z\" fill=\"" << HexColour(shape.fill) << "\"";
            }
            out << " stroke-width=\"" << shape.lineWidth << "\"";
        }
        out << " id=\"element-" << shape.element << "\"><title>";
        WriteEscaped(out, shape.title);
        out << "</title></" << (corners == 1 ? "circle" : "path") << ">\n";
    }
    out << "</g>\n";
    const std::vector<PictureText>& texts = parts.texts;
    // paint-order draws the rim under the letters, as the other formats do.
    out << "<g font-family=\"sans-serif\" font-weight=\"bold\" fill=\"#000000\" "
           "stroke=\"#ffffff\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
    for (const PictureText& t : texts) {
        out << "<text x=\"" << t.x << "\" y=\"" << t.y << "\" font-size=\"" << t.size
            << "\" stroke-width=\"" << t.rimWidth << "\" xml:space=\"preserve\">";
        WriteEscaped(out, t.text);
        out << "</text>\n";
    }
    out << "</g>\n";
    const std::string inserted = out.str();
    // The insertion may move the buffer, after which the document view is invalid; only the offset
    // found earlier is used here.
    svg.insert(svg.begin() + static_cast<std::ptrdiff_t>(end), inserted.begin(), inserted.end());
}

bool MakeModelPicture(PictureFormat format, const PolygonList& polygons,
                      std::span<const std::int32_t> order, const Camera& camera,
                      const PictureOptions& options, std::vector<std::uint8_t>& bytes,
                      std::string& error) {
    // cairo's SVG surface draws text as outlines of glyphs and shapes as
    // anonymous paths; the SVG's text is written as text after it, where
    // cairo measured and placed it, and each element as a shape of its own.
    SvgParts parts;
    // Stays null for the other formats, so everything is drawn on cr, parts stays empty and
    // AppendSvgParts returns at once.
    SvgParts* svg = format == PictureFormat::Svg ? &parts : nullptr;
    // The bytes must be complete before the parts go in, because the closing tag exists only once
    // the surface is finished. On failure nothing is appended.
    if (!RenderPicture(
            format, options.size.width, options.size.height,
            [&](cairo_t* cr) { PaintModelPicture(cr, polygons, order, camera, options, svg); },
            bytes, error)) {
        return false;
    }
    AppendSvgParts(parts, bytes);
    return true;
}

}  // namespace kvx
