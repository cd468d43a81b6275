// A model file loaded for a subcommand, with the geometry it needs.
#pragma once

#include <kvx/geometry/polygon_set.h>
#include <kvx/io/platform_file.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/kvx/model_names.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct ModelInput {
    ModelFile model;
    PolygonList polygons;  // empty when loaded without them
    // The file as it was read (not for standard input): what a
    // replacement in its place must still find there.
    std::optional<platform::FileInfo> readAs;
};

// A failed load in kvx's words around the loader's detail ("cannot open: No
// such file or directory", "invalid KVX file: ...").
std::string LoadErrorWords(const LoadError& error);

// Loads the model and builds its polygons. On false the report holds the
// problem (LoadErrorWords), with status 2.
// Without polygons, the geometry is left for the caller to build whole.
// With file, the model's bytes as they were read are kept there too.
bool LoadOrRefuse(const ModelName& name, ModelInput& input, ModelReport& report,
                  bool polygons = true, std::vector<std::uint8_t>* file = nullptr);

// "too many elements to sequence: ..." for a model whose links cannot name
// all its elements, or empty when they can.
std::string ElementLimitProblem(const ModelFile& model);

// The elements off their plane in one line ("166 elements are not
// coplanar (3, 5, 7, ...); kvx info lists them"), or with -v one line each.
void WarnNotCoplanar(const PolygonList& polygons, const std::vector<std::int32_t>& off,
                     ModelReport& report);

}  // namespace kvx::tool
