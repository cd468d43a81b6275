// kvx sequence: computes each model's rendering sequence and writes the
// model with it, byte for byte as kvxseq writes OUTPUT.KVX.
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& SequenceSubcommand();

}  // namespace kvx::tool
