#include "app/kvx/model_input.h"

#include "app/kvxseq/program_driver.h"
#include "geometry/model_geometry.h"

namespace kvx::tool {

bool LoadModelInput(const std::string& path, bool withTable, ModelInput& input,
                    std::string& problem) {
    input = ModelInput{};
    LoadError error;
    if (!input.model.Load(path, error)) {
        problem = error.Describe();
        return false;
    }
    BuildPolygonSet(input.model, input.polygons);
    input.notCoplanar = NotCoplanarElements(input.polygons);
    if (withTable) input.table = BuildRelationTable(input.polygons);
    return true;
}

bool LoadOrReport(const std::string& path, const ToolOutput& output, ModelInput& input, int& status,
                  nlohmann::json& models) {
    std::string problem;
    if (LoadModelInput(path, false, input, problem)) return true;
    output.Problem(path, problem);
    status = WorseStatus(status, EXIT_TROUBLE);
    models.push_back({{"path", path}, {"status", "error"}, {"error", problem}});
    return false;
}

std::string ElementLimitProblem(const ModelFile& model) {
    if (model.elements.size() <= MAX_SEQUENCED_ELEMENTS) return {};
    std::string text = "too many elements to sequence: ";
    text += std::to_string(model.elements.size());
    text += " (the limit is ";
    text += std::to_string(MAX_SEQUENCED_ELEMENTS);
    text += ", since links name elements by one byte and 255 means none)";
    return text;
}

}  // namespace kvx::tool
