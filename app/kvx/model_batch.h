// Many models at once: each model's work runs on one of N threads, and the
// reports come out in the order the models were given, so that output,
// JSON and exit status are those of a run one model at a time.
#pragma once

#include <functional>
#include <vector>

#include "app/kvx/model_names.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

// One model's whole run; called from any thread, with nothing shared but
// what it is given (the terminal line is safe to share).
using ModelWork = std::function<ModelReport(const ModelName&)>;

// Runs work on every model, settings.jobs at a time, writes each report in
// turn (with --json the one document after the last), and returns the
// worst status, EXIT_TROUBLE when standard output failed.
int RunModels(const char* command, const std::vector<ModelName>& models,
              const ReportSettings& settings, ToolStreams& streams, const ModelWork& work);

}  // namespace kvx::tool
