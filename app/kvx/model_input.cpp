/*
 * Turns one model name into a loaded model or a refusal in the report, and words the problems met
 * on the way. LoadOrRefuse comes first and sends a loader's failure through LoadErrorWords. The
 * other two functions work on what it has loaded: one checks the element count, the other reports
 * elements off their plane.
 */
#include "app/kvx/model_input.h"

#include <kvx/geometry/model_geometry.h>

#include <cctype>

#include "app/common/model_file_loading.h"
#include "app/kvx/json.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

std::string LoadErrorWords(const LoadError& error) {
    switch (error.kind) {
        case LoadFailure::None:
            break;
        case LoadFailure::CannotOpen:
            return "cannot open: " + error.message;
        case LoadFailure::CannotRead:
            return "cannot read: " + error.message;
        case LoadFailure::Damaged:
            // The detail is the loader's, word for word as kvxseq prints it.
            return "invalid KVX file: " + error.message;
    }
    // None, or a kind without a case above, gives the loader's message with no prefix.
    return error.message;
}

bool LoadOrRefuse(const ModelName& name, ModelInput& input, ModelReport& report, bool polygons,
                  std::vector<std::uint8_t>* file) {
    // A reused input must not keep the model, polygons or readAs of an earlier load, even when
    // this one is refused.
    input = ModelInput{};
    if (name.standardInput) {
        report.facts()["path"] = "-";
    } else {
        PutBytes(report.facts(), "path", name.path);
    }
    // Checked after the path is recorded, so a refusal still names its model, and before loading,
    // since standard input that failed midway leaves partial bytes.
    if (!name.problem.empty()) {
        report.Refuse(EXIT_TROUBLE, "error", name.problem);
        return false;
    }
    LoadError error;
    platform::FileInfo readAs;
    const bool loaded = name.standardInput
                            ? input.model.LoadImage(*name.bytes, error)
                            : LoadModelFile(name.path, input.model, error, file, &readAs);
    if (!loaded) {
        report.Refuse(EXIT_TROUBLE, "error", LoadErrorWords(error));
        return false;
    }
    if (!name.standardInput) input.readAs = readAs;
    // LoadModelFile was handed the pointer itself; LoadImage was not, so the bytes are copied
    // here.
    if (file != nullptr && name.standardInput) *file = *name.bytes;
    if (polygons) BuildPolygonSet(input.model, input.polygons);
    return true;
}

std::string ElementLimitProblem(const ModelFile& model) {
    // The limit itself is still allowed.
    if (model.elements.size() <= MAX_SEQUENCED_ELEMENTS) return {};
    // The same sentence as kvxseq's, begun in lower case as kvx's problems are.
    std::string text = TooManyElementsSentence(model.elements.size());
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

void WarnNotCoplanar(const PolygonList& polygons, const std::vector<std::int32_t>& off,
                     ModelReport& report) {
    if (off.empty()) return;
    // A lone element gets its own sentence even without -v, so the summary below can always use
    // the plural.
    if (off.size() == 1 || report.verbose()) {
        for (const std::int32_t e : off) {
            const Polygon& polygon = polygons[static_cast<std::size_t>(e)];
            const int vertex = FirstOffPlaneVertex(polygon);
            std::string what = "element " + std::to_string(e) + " is not coplanar";
            if (report.verbose()) {
                what += ": vertex " + std::to_string(vertex) + " is ";
                what += FloatText(static_cast<float>(SignedDistance(
                    polygon.plane, polygon.vertices[static_cast<std::size_t>(vertex)])));
                what += " from its plane";
            }
            report.Warning(what);
        }
        return;
    }
    // Three are enough to find them; kvx info shows the rest.
    constexpr std::size_t NAMED = 3;
    std::string what = std::to_string(off.size()) + " elements are not coplanar (";
    for (std::size_t k = 0; k < off.size() && k < NAMED; ++k) {
        if (k > 0) what += ", ";
        what += std::to_string(off[k]);
    }
    // Elements 3, 5, 7 end in "(3, 5, 7)"; a fourth turns that into "(3, 5, 7, ...); kvx info
    // lists them".
    what += off.size() > NAMED ? ", ...); kvx info lists them" : ")";
    report.Warning(what);
}

}  // namespace kvx::tool
