// kvx render: a picture of a model drawn in its rendering order.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/kvx/command_options.h"
#include "app/kvx/render/picture_camera.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct RenderCommandOptions {
    CommonOptions common;  // one model
    std::string outputFile;
    double yawDegrees = DEFAULT_YAW_DEGREES;
    double pitchDegrees = DEFAULT_PITCH_DEGREES;
    std::string size = "800x600";
    bool labels = false;
    bool freshSequence = false;   // --sequence: compute the order instead of reading it
    double timeLimitSeconds = 0;  // 0: none
};

CLI::App* AddRenderCommand(CLI::App& app, RenderCommandOptions& options);

// Returns the exit status.
int RunRenderCommand(const RenderCommandOptions& options, const ToolOutput& output);

}  // namespace kvx::tool
