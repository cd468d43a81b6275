// A model's faces as Wavefront OBJ text.
#pragma once

#include <string>

#include "app/kvx/export/model_mesh.h"

namespace kvx::tool {

// One group "element_N" per face, its vertices and one polygon over them
// (wound as FanTriangles winds its triangles); comments state the scale,
// the up axis and what was left out.
std::string ObjFile(const ModelMesh& mesh, const std::string& modelName);

}  // namespace kvx::tool
