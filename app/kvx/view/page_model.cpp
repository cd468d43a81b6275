#include "app/kvx/view/page_model.h"

#include <cmath>
#include <stdexcept>

#include "app/common/base64.h"
#include "app/common/view_camera.h"
#include "app/kvx/info_command.h"
#include "app/kvx/json.h"
#include "app/kvx/view/page_assets.h"

namespace kvx::tool {

namespace {

using json = Json;

json Number(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

// Where the page's camera looks, as kvx render's camera takes it; null for
// a model with a vertex that is not finite, which the page then boxes as
// it always did (its own sums and comparisons carry the NaN along).
json BoxJson(const PolygonList& polygons) {
    for (const Polygon& polygon : polygons) {
        for (const Vec3& v : polygon.vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return nullptr;
        }
    }
    const ModelBox box = BoxOf(polygons);
    return {{"centre", {box.centre.x, box.centre.y, box.centre.z}}, {"radius", box.radius}};
}

// Puts text in place of the marker, which the template must hold once.
void Fill(std::string& page, std::string_view marker, const std::string& text) {
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) throw std::logic_error("the page template lacks a marker");
    page.replace(at, marker.size(), text);
}

}  // namespace

json PageModel(const std::string& title, const ModelInput& input, const DrawingSequence& drawing,
               const std::string& notice) {
    json elements = json::array();
    for (std::size_t e = 0; e < input.polygons.size(); ++e) {
        const Polygon& polygon = input.polygons[e];
        json vertices = json::array();
        for (const Vec3& v : polygon.vertices) {
            vertices.push_back({Number(v.x), Number(v.y), Number(v.z)});
        }
        const Plane& plane = polygon.plane;
        // The corners' indices into the node table, as kvx info names them.
        const ElementRecord& record = input.model.elements[e];
        json nodes = json::array();
        if (!record.IsPlaneOnly()) {
            for (std::size_t k = 0; k < record.count && k < record.nodeIndices.size(); ++k)
                nodes.push_back(record.nodeIndices[k]);
        }
        elements.push_back({{"form", RecordFormName(record)},
                            {"vertices", vertices},
                            {"nodes", nodes},
                            {"plane",
                             {Number(plane.normal.x), Number(plane.normal.y),
                              Number(plane.normal.z), Number(plane.distance)}}});
    }
    json sequence = nullptr;
    if (drawing.order != DrawingOrder::Index) {
        json links = json::array();
        for (const LinkSlots& slots : drawing.sequence.links) {
            links.push_back({slots.frontLink, slots.backLink});
        }
        sequence = {{"root", drawing.sequence.root}, {"links", links}, {"noLink", NO_LINK}};
    }
    return {{"title", title},
            {"order", DrawingOrderName(drawing.order)},
            {"elements", elements},
            {"sequence", sequence},
            {"core", drawing.CoreElements()},
            {"notice", notice},
            {"box", BoxJson(input.polygons)},
            {"view", {{"yaw", DEFAULT_YAW_DEGREES}, {"pitch", DEFAULT_PITCH_DEGREES}}}};
}

std::string ViewPage(const json& pageModel, const std::vector<std::uint8_t>& modelFile,
                     const PageModule& module) {
    // Paths and texture names are bytes, not always UTF-8: never throw on them.
    std::string model = pageModel.dump(-1, ' ', false, json::error_handler_t::replace);
    // Inside a script element only "</script" or "<!--" could end or upset
    // it, and a '<' appears only in strings, where \u003c reads the same.
    std::string safe;
    safe.reserve(model.size());
    for (const char c : model) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    std::string page(VIEW_PAGE_TEMPLATE);
    // The script first: the model text is filled in last so that nothing
    // in it is taken for a marker.
    Fill(page, "/*KVX-SCRIPT*/", std::string(VIEW_PAGE_SCRIPT));
    const bool withModule = module.Present();
    Fill(page, "/*KVX-MODULE*/", withModule ? Base64(module.script) : std::string());
    Fill(page, "/*KVX-WASM*/", withModule ? Base64(module.wasm) : std::string());
    Fill(page, "/*KVX-FILE*/", withModule ? Base64(modelFile) : std::string());
    Fill(page, "/*KVX-MODEL*/", safe);
    return page;
}

}  // namespace kvx::tool
