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
// Completion scripts for kvx, each from the same table: bash, zsh (an
// autoloaded _kvx), fish, and PowerShell (Register-ArgumentCompleter).
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();
std::string PowerShellCompletion();

}  // namespace kvx::tool
