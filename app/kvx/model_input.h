// A model file loaded for a subcommand, with the geometry it needs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/kvx/tool_output.h"
#include "geometry/polygon_set.h"
#include "geometry/relation_table.h"
#include "model/model_file.h"

namespace kvx::tool {

struct ModelInput {
    ModelFile model;
    PolygonList polygons;
    RelationTable table;                    // empty unless asked for
    std::vector<std::int32_t> notCoplanar;  // elements with a vertex off their own plane
};

// Loads the file and builds its polygons, and with withTable its relation
// table too. On false, problem holds the loader's words, the same that
// kvxseq prints.
bool LoadModelInput(const std::string& path, bool withTable, ModelInput& input,
                    std::string& problem);

// LoadModelInput in a subcommand's loop over its models: on false the
// problem has been reported, recorded in models as an error, and status
// made at least EXIT_TROUBLE.
bool LoadOrReport(const std::string& path, const ToolOutput& output, ModelInput& input, int& status,
                  nlohmann::json& models);

// "too many elements to sequence: ..." for a model whose links cannot name
// all its elements, or empty when they can.
std::string ElementLimitProblem(const ModelFile& model);

}  // namespace kvx::tool
