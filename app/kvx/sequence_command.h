// kvx sequence: computes each model's rendering sequence and writes the
// model with it, byte for byte as kvxseq writes OUTPUT.KVX.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/kvx/command_options.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct SequenceCommandOptions {
    CommonOptions common;
    std::string outputFile;    // -o: only with one model
    std::string outputFolder;  // -d: each model under its own file name
    bool inPlace = false;
    double timeLimitSeconds = 0;  // 0: none
};

CLI::App* AddSequenceCommand(CLI::App& app, SequenceCommandOptions& options);

// Returns the exit status.
int RunSequenceCommand(const SequenceCommandOptions& options, const ToolOutput& output);

}  // namespace kvx::tool
