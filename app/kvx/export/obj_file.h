// A model's faces as Wavefront OBJ text.
#pragma once

#include <string>

#include "app/kvx/export/model_mesh.h"

namespace kvx::tool {

// One group "element_N" per face, its vertices and one polygon over them
// (wound as FanTriangles winds its triangles); comments state the scale,
// the up axis and what was left out.
// With ExportUp::Y each position (x, y, z) is written as (x, z, -y): a turn,
// so the faces keep their winding.
std::string ObjFile(const ModelMesh& mesh, const std::string& modelName, ExportUp up);

}  // namespace kvx::tool
