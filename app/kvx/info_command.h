// kvx info: what a model file holds, element by element, and the sequence
// it stores.
#pragma once

#include <kvx/model/model_facts.h>
#include <kvx/model/model_file.h>

#include <string>

#include "app/kvx/json_fwd.h"
#include "app/kvx/model_input.h"
#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& InfoSubcommand();

// One model's facts as `kvx info --json` reports them under "models".
Json FactsJson(const std::string& path, const ModelInput& input);

}  // namespace kvx::tool
