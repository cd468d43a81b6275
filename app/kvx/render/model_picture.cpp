#include "app/kvx/render/model_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace kvx {

namespace {

struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

// Where the projected model lands on the surface, and the sizes of its marks.
struct Layout {
    double scale = 1.0;
    ProjectedPoint centre;  // of the projected vertices' bounding box
    ScreenPoint target;     // where that centre is drawn
    double lineWidth = 1.0;
    double fontSize = 12.0;
    double legendHeight = 0.0;
};

ScreenPoint ToScreen(const Layout& layout, const ProjectedPoint& p) {
    // Screen y runs downwards.
    return {layout.target.x + (p.x - layout.centre.x) * layout.scale,
            layout.target.y - (p.y - layout.centre.y) * layout.scale};
}

Layout FitModel(const PolygonList& polygons, const Camera& camera, const PictureOptions& options) {
    Layout layout;
    const double width = options.size.width;
    const double height = options.size.height;
    const double side = std::min(width, height);
    layout.lineWidth = std::max(0.75, side / 700.0);
    layout.fontSize = std::clamp(side / 32.0, 9.0, 20.0);
    if (!options.legend.empty()) layout.legendHeight = 1.8 * layout.fontSize;
    const double margin = std::max(4.0, 0.06 * side);
    const double areaWidth = std::max(1.0, width - 2 * margin);
    const double areaHeight = std::max(1.0, height - 2 * margin - layout.legendHeight);
    layout.target = {width / 2, margin + areaHeight / 2};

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
    bool facesEye = true;
    double brightness = 0.75;
};

Shade ShadeOf(const Polygon& polygon, const Camera& camera) {
    const Vec3& n = polygon.plane.normal;
    const double length = std::sqrt(double{n.x} * n.x + double{n.y} * n.y + double{n.z} * n.z);
    Shade shade;
    if (!std::isfinite(length) || length == 0.0) return shade;
    const CameraVector normal{n.x / length, n.y / length, n.z / length};
    const double eyeDistance =
        DotWith({n.x, n.y, n.z}, camera.eye) + static_cast<double>(polygon.plane.distance);
    shade.facesEye = !(eyeDistance < 0.0);
    const CameraVector toEye{-camera.forward.x, -camera.forward.y, -camera.forward.z};
    CameraVector light{-0.35 * camera.right.x + 0.55 * camera.up.x + 0.75 * toEye.x,
                       -0.35 * camera.right.y + 0.55 * camera.up.y + 0.75 * toEye.y,
                       -0.35 * camera.right.z + 0.55 * camera.up.z + 0.75 * toEye.z};
    const double lightLength = std::sqrt(DotWith(light, light));
    light = {light.x / lightLength, light.y / lightLength, light.z / lightLength};
    const double lit = DotWith(normal, light) * (shade.facesEye ? 1.0 : -1.0);
    shade.brightness = 0.45 + 0.55 * std::max(0.0, lit);
    return shade;
}

void DrawElement(cairo_t* cr, const Polygon& polygon, const Rgb& base, const Shade& shade,
                 const Camera& camera, const Layout& layout) {
    std::vector<ScreenPoint> points;
    points.reserve(polygon.vertices.size());
    for (const Vec3& v : polygon.vertices) points.push_back(ToScreen(layout, Project(camera, v)));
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
    cairo_fill_preserve(cr);
    SetColour(cr, OUTLINE_COLOUR);
    cairo_set_line_width(cr, layout.lineWidth);
    cairo_stroke(cr);
}

// Dark text with a light rim, readable on any face.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double lineWidth) {
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text.c_str());
    SetColour(cr, BACKGROUND_COLOUR);
    cairo_set_line_width(cr, 2.5 * lineWidth);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_fill(cr);
}

void DrawLabel(cairo_t* cr, const Polygon& polygon, std::int32_t element, const Camera& camera,
               const Layout& layout) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    for (const Vec3& v : polygon.vertices) {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    const double count = static_cast<double>(polygon.vertices.size());
    const Vec3 centre{static_cast<float>(x / count), static_cast<float>(y / count),
                      static_cast<float>(z / count)};
    const ScreenPoint at = ToScreen(layout, Project(camera, centre));
    const std::string text = std::to_string(element);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    DrawText(cr, text, at.x - extents.x_bearing - extents.width / 2,
             at.y - extents.y_bearing - extents.height / 2, layout.lineWidth);
}

void DrawLegend(cairo_t* cr, const PictureOptions& options, const Layout& layout) {
    const double height = options.size.height;
    const double width = options.size.width;
    double x = layout.fontSize * 0.8;
    const double baseline = height - layout.legendHeight * 0.35;
    if (!options.highlighted.empty()) {
        const double side = layout.fontSize;
        cairo_rectangle(cr, x, baseline - side * 0.85, side, side);
        SetColour(cr, options.highlightColour);
        cairo_fill_preserve(cr);
        SetColour(cr, OUTLINE_COLOUR);
        cairo_set_line_width(cr, layout.lineWidth);
        cairo_stroke(cr);
        x += side * 1.5;
    }
    // A long line is set smaller rather than cut off.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, options.legend.c_str(), &extents);
    const double room = width - x - layout.fontSize * 0.5;
    if (extents.x_advance > room && extents.x_advance > 0) {
        cairo_set_font_size(cr, std::max(4.0, layout.fontSize * room / extents.x_advance));
    }
    DrawText(cr, options.legend, x, baseline, layout.lineWidth * 0.6);
    cairo_set_font_size(cr, layout.fontSize);
}

}  // namespace

bool ParsePictureSize(const std::string& text, PictureSize& size, std::string& error) {
    const std::size_t x = text.find_first_of("xX");
    const auto side = [](const std::string& digits, int& value) {
        if (digits.empty() || digits.size() > 5) return false;
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        value = std::stoi(digits);
        return value >= MIN_PICTURE_SIDE && value <= MAX_PICTURE_SIDE;
    };
    PictureSize parsed;
    if (x == std::string::npos || !side(text.substr(0, x), parsed.width) ||
        !side(text.substr(x + 1), parsed.height)) {
        std::ostringstream message;
        message << "picture size '" << text << "' is not WIDTHxHEIGHT with sides from "
                << MIN_PICTURE_SIDE << " to " << MAX_PICTURE_SIDE << " pixels";
        error = message.str();
        return false;
    }
    size = parsed;
    return true;
}

void PaintModelPicture(cairo_t* cr, const PolygonList& polygons,
                       std::span<const std::int32_t> order, const Camera& camera,
                       const PictureOptions& options) {
    const Layout layout = FitModel(polygons, camera, options);
    SetColour(cr, BACKGROUND_COLOUR);
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, layout.fontSize);

    std::vector<bool> highlighted(polygons.size(), false);
    for (const std::int32_t e : options.highlighted) {
        if (e >= 0 && static_cast<std::size_t>(e) < polygons.size()) {
            highlighted[static_cast<std::size_t>(e)] = true;
        }
    }
    for (const std::int32_t element : order) {
        if (element < 0 || static_cast<std::size_t>(element) >= polygons.size()) continue;
        const auto index = static_cast<std::size_t>(element);
        const Polygon& polygon = polygons[index];
        if (polygon.vertices.empty()) continue;
        const Shade shade = ShadeOf(polygon, camera);
        Rgb base = shade.facesEye ? FRONT_FACE_COLOUR : BACK_FACE_COLOUR;
        if (highlighted[index]) base = options.highlightColour;
        DrawElement(cr, polygon, base, shade, camera, layout);
        // Drawn with its element, so that nearer faces cover the labels of hidden ones.
        if (options.labels) DrawLabel(cr, polygon, element, camera, layout);
    }
    if (!options.legend.empty()) DrawLegend(cr, options, layout);
}

bool MakeModelPicture(PictureFormat format, const PolygonList& polygons,
                      std::span<const std::int32_t> order, const Camera& camera,
                      const PictureOptions& options, std::vector<std::uint8_t>& bytes,
                      std::string& error) {
    return RenderPicture(
        format, options.size.width, options.size.height,
        [&](cairo_t* cr) { PaintModelPicture(cr, polygons, order, camera, options); }, bytes,
        error);
}

}  // namespace kvx
