// The table of kvx's subcommands. A new one is a CommandSyntax (its words)
// and a run function in its own file, and one line in Subcommands().
#pragma once

#include <vector>

#include "app/kvx/command_line.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

struct ToolContext {
    ToolStreams& streams;
    unsigned defaultJobs = 1;  // for -j when not given: the number of processors
};

struct Subcommand {
    CommandSyntax syntax;
    // Runs the parsed command line; returns the exit status. Throws
    // UsageError for a command line that cannot run, before doing anything.
    int (*run)(const ParsedArguments& args, ToolContext& context) = nullptr;
};

// Every subcommand, in the order the help lists them.
const std::vector<const Subcommand*>& Subcommands();

const Subcommand* FindSubcommand(std::string_view name);

}  // namespace kvx::tool
