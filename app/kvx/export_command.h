// kvx export: a model's elements as faces in a file other 3D tools open:
// glTF (.gltf, .glb) or Wavefront OBJ (.obj).
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& ExportSubcommand();

}  // namespace kvx::tool
