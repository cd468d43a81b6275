// kvx export: a model's elements as faces in a file other 3D tools open:
// glTF (.gltf, .glb) or Wavefront OBJ (.obj).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/kvx/command_options.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct ExportCommandOptions {
    CommonOptions common;  // one model
    std::string outputFile;
};

CLI::App* AddExportCommand(CLI::App& app, ExportCommandOptions& options);

// Returns the exit status.
int RunExportCommand(const ExportCommandOptions& options, const ToolOutput& output);

}  // namespace kvx::tool
