// kvx's help, man page and bash completion, all made from the subcommand
// table: one text, three forms.
#pragma once

#include <string>
#include <vector>

#include "app/kvx/subcommand.h"

namespace kvx::tool {

// "kvx --help": the usage line, the subcommands, the exit statuses.
std::string ToolHelp();
// "kvx help NAME" and "kvx NAME --help".
std::string CommandHelp(const Subcommand& command);

// The man page kvx.1 in roff.
std::string KvxManPage();
// The man page kvxseq.1 in roff: the interactive program's own words.
std::string KvxseqManPage();
// A bash completion script for kvx.
std::string BashCompletion();

}  // namespace kvx::tool
