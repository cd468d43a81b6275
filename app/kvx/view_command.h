// kvx view: one self-contained HTML page that draws a model in the order
// its sequence gives from an eye the reader turns.
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& ViewSubcommand();

}  // namespace kvx::tool
