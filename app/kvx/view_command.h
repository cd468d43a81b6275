// kvx view: one self-contained HTML page that draws a model in the order
// its sequence gives from an eye the reader turns.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/kvx/command_options.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct ViewCommandOptions {
    CommonOptions common;  // one model
    std::string outputFile;
    bool freshSequence = false;   // --sequence: compute the sequence instead of reading it
    double timeLimitSeconds = 0;  // 0: none
};

CLI::App* AddViewCommand(CLI::App& app, ViewCommandOptions& options);

// Returns the exit status.
int RunViewCommand(const ViewCommandOptions& options, const ToolOutput& output);

}  // namespace kvx::tool
