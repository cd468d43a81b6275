// kvx check: verifies the rendering sequence a model already stores.
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& CheckSubcommand();

}  // namespace kvx::tool
