// kvx render: a picture of a model drawn in its rendering order.
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& RenderSubcommand();

}  // namespace kvx::tool
