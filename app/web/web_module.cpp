// The page's calls into the core, through embind: a model opened from its
// bytes, and its sequence computed and encoded. Both answer in JSON text
// that the page's script reads; the model's own bytes travel as a
// Uint8Array.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <kvx/geometry/model_geometry.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/painter_order.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/view_camera.h"
#include "app/kvx/drawing_sequence.h"
#include "app/kvx/info_command.h"
#include "app/kvx/json.h"
#include "app/kvx/model_input.h"
#include "app/kvx/sequence_report.h"
#include "app/kvx/tool_sequencing.h"
#include "app/kvx/view/page_model.h"

namespace kvx::web {

namespace {

using emscripten::val;
using json = tool::Json;
using tool::DrawingOrder;
using tool::DrawingSequence;
using tool::ModelInput;

// Loads the bytes as kvx loads a model from standard input, or says why not
// in the loader's words.
bool Load(const std::string& bytes, ModelInput& input, std::string& problem) {
    input = ModelInput{};
    LoadError error;
    if (!input.model.LoadImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error)) {
        problem = tool::LoadErrorWords(error);
        return false;
    }
    BuildPolygonSet(input.model, input.polygons);
    return true;
}

// The page model with the sentence kvx view's page carries.
json PageOf(const std::string& name, const ModelInput& input, const DrawingSequence& drawing) {
    return tool::PageModel(name, input, drawing, drawing.Notice());
}

// What the page shows of a model file: kvx info's facts (the header and the
// elements), and the page model drawn in its stored sequence when that can
// be walked, in index order otherwise.
std::string OpenModel(const std::string& name, const std::string& bytes) {
    ModelInput input;
    std::string problem;
    if (!Load(bytes, input, problem)) return json{{"name", name}, {"error", problem}}.dump();
    DrawingSequence drawing = tool::WalkStoredSequence(input);
    // The page searches only when asked to: until then, index order.
    if (drawing.order != DrawingOrder::Stored) tool::DrawInIndexOrder(drawing, input);
    const bool stored = drawing.order == DrawingOrder::Stored;
    return json{{"name", name},
                {"facts", tool::FactsJson(name, input)},
                {"tooMany", tool::ElementLimitProblem(input.model)},
                {"stored", stored},
                {"page", PageOf(name, input, drawing)}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

// The search, as kvx sequence runs it: onProgress(text) about every tenth
// of a second. On success "bytes" (a Uint8Array) holds the sequenced file.
val SequenceBytes(const std::string& name, const std::string& bytes, double timeLimitSeconds,
                  val onProgress) {
    val answer = val::object();
    ModelInput input;
    std::string problem;
    json result = {{"name", name}};
    if (!Load(bytes, input, problem)) {
        result["state"] = "damaged";
        result["error"] = problem;
        answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
        return answer;
    }
    // The page sends 0 for no limit; any other it sends is held to kvx's rule.
    if (timeLimitSeconds != 0) {
        if (const std::string why = tool::TimeLimitProblem(timeLimitSeconds); !why.empty()) {
            result["state"] = "invalid time limit";
            result["error"] = "the time limit: " + why;
            answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
            return answer;
        }
    }
    problem = tool::ElementLimitProblem(input.model);
    if (!problem.empty()) {
        result["state"] = "refused";
        result["error"] = problem;
        answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
        return answer;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration lastShown{};
    const tool::SearchProgress progress = [&](const SearchStats& stats, Clock::duration elapsed) {
        if (elapsed - lastShown < std::chrono::milliseconds(100)) return;
        lastShown = elapsed;
        onProgress(std::to_string(stats.calls) + " sub-lists searched, " +
                   std::to_string(stats.rememberedFailures) + " remembered failures");
    };
    tool::ToolSequencing run =
        tool::SequenceWithinLimits(input.model, &input.polygons, timeLimitSeconds, progress);
    result["attempts"] = run.result.stats.attempts;
    result["milliseconds"] = tool::Milliseconds(run.result.elapsed);
    const tool::SearchVerdict verdict = run.verdict;
    const std::uint64_t attempts = run.result.stats.attempts;
    const std::int32_t depth = run.result.depth;
    if (verdict == tool::SearchVerdict::Found) {
        StoreLinks(run.result.links, input.model);
        const std::vector<std::uint8_t> encoded = input.model.Encode();
        answer.set("bytes",
                   val::global("Uint8Array")
                       .new_(emscripten::typed_memory_view(encoded.size(), encoded.data())));
    }
    DrawingSequence drawing;
    tool::TakeSearch(drawing, input, std::move(run));
    switch (verdict) {
        case tool::SearchVerdict::Found:
            result["state"] = "sequenced";
            result["depth"] = depth;
            result["page"] = PageOf(name, input, drawing);
            break;
        case tool::SearchVerdict::Unorderable:
            result["state"] = "no sequence";
            result["error"] = "cannot be sequenced: " + drawing.unsequenceable;
            result["page"] = PageOf(name, input, drawing);
            break;
        case tool::SearchVerdict::GaveUp:
            result["state"] = "gave up";
            result["error"] = tool::GaveUpWords(timeLimitSeconds, attempts);
            break;
    }
    answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
    return answer;
}

// A page number: the strings "NaN", "Infinity" and "-Infinity" stand for
// what JSON cannot hold.
float PageNumber(const json& value) {
    if (value.is_string()) return std::strtof(value.get<std::string>().c_str(), nullptr);
    return value.get<float>();
}

// The painter's order from the eye (x, y, z) of a page's sequence and its
// elements' planes, {"sequence": ..., "planes": [[x, y, z, d], ...]} as the
// page model holds them, as the library walks it: {"order": [...],
// "problem": "..."}. The page draws this; its own walk is for a page
// without the module.
std::string PaintersOrder(const std::string& walkText, float x, float y, float z) {
    const json walk = json::parse(walkText, nullptr, false);
    json answer = {{"order", json::array()}, {"problem", "the page's walk is not JSON"}};
    if (walk.is_discarded()) return answer.dump();
    StoredSequence sequence;
    sequence.root = walk["sequence"]["root"].get<std::int32_t>();
    for (const json& pair : walk["sequence"]["links"]) {
        sequence.links.push_back({pair[0].get<std::int32_t>(), pair[1].get<std::int32_t>()});
    }
    PolygonList planes;
    for (const json& plane : walk["planes"]) {
        Polygon polygon;
        polygon.plane.normal =
            Vec3{PageNumber(plane[0]), PageNumber(plane[1]), PageNumber(plane[2])};
        polygon.plane.distance = PageNumber(plane[3]);
        planes.push_back(std::move(polygon));
    }
    const PainterOrder order = WalkInPaintersOrder(sequence, planes, Vec3{x, y, z});
    answer["order"] = order.elements;
    answer["problem"] = order.problem;
    return answer.dump();
}

}  // namespace

// The page's camera, kvx render's: at distance from the centre of the box
// that the page model holds, turned by the angles in degrees. {"eye",
// "forward", "right", "up": [x, y, z], "eyePoint": the eye as a model point}.
std::string CameraAtView(double centreX, double centreY, double centreZ, double yawDegrees,
                         double pitchDegrees, double distance) {
    ModelBox box;
    box.centre = {centreX, centreY, centreZ};
    box.empty = false;
    const Camera camera = CameraAt(box, ViewAngles{yawDegrees, pitchDegrees}, distance);
    const auto triple = [](const CameraVector& v) { return json::array({v.x, v.y, v.z}); };
    const Vec3 eye = EyePoint(camera);
    return json{{"eye", triple(camera.eye)},
                {"forward", triple(camera.forward)},
                {"right", triple(camera.right)},
                {"up", triple(camera.up)},
                {"eyePoint", {eye.x, eye.y, eye.z}}}
        .dump();
}

EMSCRIPTEN_BINDINGS(kvx_page) {
    emscripten::function("openModel", &OpenModel);
    emscripten::function("sequenceModel", &SequenceBytes);
    emscripten::function("paintersOrder", &PaintersOrder);
    emscripten::function("cameraAt", &CameraAtView);
}

}  // namespace kvx::web
