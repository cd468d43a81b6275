// The options every kvx subcommand on models takes, and the checks of
// option values in plain words.
#pragma once

#include <string>
#include <vector>

#include "app/kvx/command_line.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

// Which of the shared options a subcommand offers: only those that do
// something there, so that its help promises nothing it does not do.
struct ReportOptionSet {
    bool manyModels = false;  // -j
    bool progress = false;    // --no-progress: it searches, and may take a while
    bool details = false;     // -v: it has details to add
};

// --json, --json-lines, -q, and those of the set.
std::vector<OptionSyntax> ReportOptions(ReportOptionSet set);

// The settings those options give; defaultJobs when -j is not given.
// Throws UsageError for a bad value.
ReportSettings ParseReportSettings(const ParsedArguments& args, unsigned defaultJobs);

// --time-limit's seconds: a finite number above 0. Throws UsageError
// ("--time-limit: expected a positive number of seconds, got '0'").
double ParseSeconds(const std::string& option, const std::string& text);
// A finite number, for angles. Throws UsageError.
double ParseFiniteNumber(const std::string& option, const std::string& text, const char* what);
// A name that may not be empty ("-o ''" is no file). Throws UsageError.
void RequireName(const std::string& option, const std::string& text, const char* what);

// The "--time-limit SECONDS" option, the same for every subcommand.
OptionSyntax TimeLimitOption(const char* help);

}  // namespace kvx::tool
