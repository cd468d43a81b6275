// A model's faces as glTF 2.0: text with the buffer embedded (.gltf), or
// binary (.glb).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/kvx/export/model_mesh.h"

namespace kvx::tool {

enum class GltfForm { Text, Binary };

// One node and one mesh of one primitive per face, both named "element N";
// the stored root and links in the file's extras as "kvxStoredSequence".
std::vector<std::uint8_t> GltfFile(const ModelMesh& mesh, const std::string& sceneName,
                                   GltfForm form, ExportUp up = ExportUp::Y);

}  // namespace kvx::tool
