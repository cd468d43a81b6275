// The list of kvx's subcommands: the one file that knows every command. A
// new one is a CommandSyntax (its words) and a run function in its own
// file, and one line in Subcommands().
#pragma once

#include <string_view>
#include <vector>

#include "app/kvx/subcommand.h"

namespace kvx::tool {

// Every subcommand, in the order the help lists them.
const std::vector<const Subcommand*>& Subcommands();

const Subcommand* FindSubcommand(std::string_view name);

}  // namespace kvx::tool
