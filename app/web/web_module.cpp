// The page's calls into the core, through embind: a model opened from its
// bytes, and its sequence computed and encoded. Both answer in JSON text
// that the page's script reads; the model's own bytes travel as a
// Uint8Array.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <kvx/geometry/model_geometry.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/painter_order.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/kvx/drawing_sequence.h"
#include "app/kvx/info_command.h"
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

// Loads the bytes as kvx loads a file, or says why not in the loader's words.
bool Load(const std::string& name, const std::string& bytes, ModelInput& input,
          std::string& problem) {
    tool::ModelName modelName;
    modelName.path = name;
    modelName.shown = name;
    modelName.standardInput = true;
    modelName.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const tool::ReportSettings settings;
    tool::ModelReport report(settings, name);
    if (tool::LoadOrRefuse(modelName, input, report)) return true;
    problem = report.facts.value("error", std::string("cannot be loaded"));
    return false;
}

// The page model with the sentence kvx view's page carries.
json PageOf(const std::string& name, const ModelInput& input, const DrawingSequence& drawing) {
    return tool::PageModel(name, input, drawing, drawing.Notice("sequence"));
}

// What the page shows of a model file: kvx info's facts (the header and the
// elements), and the page model drawn in its stored sequence when that can
// be walked, in index order otherwise.
std::string OpenModel(const std::string& name, const std::string& bytes) {
    ModelInput input;
    std::string problem;
    if (!Load(name, bytes, input, problem)) return json{{"name", name}, {"error", problem}}.dump();
    DrawingSequence drawing;
    drawing.sequence = ReadStoredSequence(input.model);
    const PainterOrder walk = WalkInPaintersOrder(drawing.sequence, input.polygons, Vec3{});
    if (!walk.complete()) {
        drawing.order = DrawingOrder::Index;
        drawing.storedProblem = walk.problem;
        drawing.sequence = StoredSequence{};
    }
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
    if (!Load(name, bytes, input, problem)) {
        result["state"] = "damaged";
        result["error"] = problem;
        answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
        return answer;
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
    const tool::ToolSequencing run =
        tool::SequenceWithinLimits(input.model, &input.polygons, timeLimitSeconds, progress);
    const std::size_t n = input.model.elements.size();
    result["attempts"] = run.result.stats.attempts;
    result["milliseconds"] = tool::Milliseconds(run.result.elapsed);
    DrawingSequence drawing;
    switch (run.verdict) {
        case tool::SearchVerdict::Found: {
            StoreLinks(run.result.links, input.model);
            const std::vector<std::uint8_t> encoded = input.model.Encode();
            answer.set("bytes",
                       val::global("Uint8Array")
                           .new_(emscripten::typed_memory_view(encoded.size(), encoded.data())));
            drawing.order = DrawingOrder::Computed;
            drawing.sequence = SequenceFromTree(run.result.tree, n);
            result["state"] = "sequenced";
            result["depth"] = run.result.depth;
            result["page"] = PageOf(name, input, drawing);
            break;
        }
        case tool::SearchVerdict::Unorderable:
            drawing.order = DrawingOrder::Index;
            drawing.core = run.result.core;
            drawing.unsequenceable = tool::CoreWords(run.result.core, false);
            result["state"] = "no sequence";
            result["error"] = "cannot be sequenced: " + drawing.unsequenceable;
            result["page"] = PageOf(name, input, drawing);
            break;
        case tool::SearchVerdict::GaveUp: {
            const tool::ReportSettings settings;
            tool::ModelReport report(settings, name);
            tool::RefuseGaveUp(report, timeLimitSeconds, run.result.stats.attempts);
            result["state"] = "gave up";
            result["error"] = report.facts.value("error", std::string("gave up"));
            break;
        }
    }
    answer.set("json", result.dump(-1, ' ', false, json::error_handler_t::replace));
    return answer;
}

}  // namespace

EMSCRIPTEN_BINDINGS(kvx_page) {
    emscripten::function("openModel", &OpenModel);
    emscripten::function("sequenceModel", &SequenceBytes);
}

}  // namespace kvx::web
