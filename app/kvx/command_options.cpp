#include "app/kvx/command_options.h"

namespace kvx::tool {

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("MODEL", options.models, "KVX model files")->required();
    command.add_flag("--json", options.json, "print the results as one JSON document");
    command.add_flag("-q,--quiet", options.quiet, "print only problems");
}

}  // namespace kvx::tool
