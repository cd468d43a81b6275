// kvx info: what a model file holds, element by element, and the sequence
// it stores.
#pragma once

#include <kvx/model/model_file.h>

#include <string>

#include "app/kvx/json_fwd.h"
#include "app/kvx/model_input.h"
#include "app/kvx/subcommand.h"

namespace kvx::tool {

const Subcommand& InfoSubcommand();

// One model's facts as `kvx info --json` reports them under "models".
Json FactsJson(const std::string& path, const ModelInput& input);

// The record's form as a user would name it, e.g. "node list" or "plane only".
const char* RecordFormName(const ElementRecord& record);

}  // namespace kvx::tool
