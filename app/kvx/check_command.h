// kvx check: verifies the rendering sequence a model already stores.
#pragma once

#include <CLI/CLI.hpp>

#include "app/kvx/command_options.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct CheckCommandOptions {
    CommonOptions common;
};

CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options);

// Returns the exit status.
int RunCheckCommand(const CheckCommandOptions& options, const ToolOutput& output);

}  // namespace kvx::tool
