// What every subcommand is and is given: its words and its run function,
// and the streams and defaults it runs with. The list of them is
// subcommands.h, which stands above the commands.
#pragma once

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

}  // namespace kvx::tool
