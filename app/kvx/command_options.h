// The options every kvx subcommand takes: the model files, --json, --quiet.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kvx::tool {

struct CommonOptions {
    std::vector<std::string> models;
    bool json = false;
    bool quiet = false;
};

// Adds MODEL... (at least one), --json and --quiet to the subcommand.
void AddCommonOptions(CLI::App& command, CommonOptions& options);

}  // namespace kvx::tool
