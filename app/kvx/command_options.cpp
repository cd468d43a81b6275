/*
 * Builds the options that subcommands share and turns parsed option values into checked settings
 * and numbers. A subcommand puts ReportOptions in its syntax table; after parsing,
 * ParseReportSettings looks the same long names up again, so a name changed in one must change in
 * the other. A value that fails a check ends in a UsageError whose text quotes what was given.
 */
#include "app/kvx/command_options.h"

#include <charconv>
#include <cmath>

#include "app/common/float_chars.h"
#include "app/kvx/tool_sequencing.h"

namespace kvx::tool {

namespace {

// The whole text as a double, or false: neither a leading '+' nor spaces,
// which suits option values.
bool ReadNumber(const std::string& text, double& value) { return ReadDouble(text, value); }

std::string Got(const std::string& text) { return ", got '" + text + "'"; }

}  // namespace

std::vector<OptionSyntax> ReportOptions(ReportOptionSet set) {
    std::vector<OptionSyntax> options = {
        {0, "json", nullptr, "print the results as one JSON document at the end", nullptr,
         ValueKind::None},
        {0, "json-lines", nullptr,
         "print one JSON document per model, on one line, as each is done", nullptr,
         ValueKind::None},
        {'q', "quiet", nullptr, "print only problems", nullptr, ValueKind::None},
    };
    if (set.details) {
        options.push_back(
            {'v', "verbose", nullptr,
             "print every detail: each element off its plane, each that cannot be ordered", nullptr,
             ValueKind::None});
    }
    if (set.progress) {
        options.push_back(
            {0, "no-progress", nullptr,
             "never draw the progress line (it is drawn only on a terminal, and not for TERM=dumb)",
             nullptr, ValueKind::None});
    }
    // The default text is what the help shows; the number used comes from the caller, as
    // defaultJobs in ParseReportSettings.
    if (set.manyModels) {
        options.push_back({'j', "jobs", "N", "work on N models at once; the output is the same",
                           "the number of processors", ValueKind::Number});
    }
    return options;
}

ReportSettings ParseReportSettings(const ParsedArguments& args, unsigned defaultJobs) {
    ReportSettings settings;
    settings.json = args.Has("json");
    settings.jsonLines = args.Has("json-lines");
    if (settings.json && settings.jsonLines) {
        throw UsageError("--json and --json-lines: choose one");
    }
    settings.quiet = args.Has("quiet");
    settings.verbose = args.Has("verbose");
    settings.progress = !args.Has("no-progress");
    // A default of 0 becomes 1, so jobs is at least 1 whether or not -j is given.
    settings.jobs = defaultJobs == 0 ? 1 : defaultJobs;
    if (args.Has("jobs")) {
        const std::string text = args.Value("jobs");
        unsigned jobs = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, jobs);
        // from_chars takes no sign or leading space for an unsigned, and stops at the first
        // character that is no digit: "8x" reads 8 but leaves result.ptr at the x, so it is
        // refused. An empty text or a number too large for unsigned sets result.ec. 1024 passes, 0
        // and 1025 do not.
        if (result.ec != std::errc() || result.ptr != end || jobs == 0 || jobs > 1024) {
            throw UsageError("-j: expected a number of jobs from 1 to 1024" + Got(text));
        }
        settings.jobs = jobs;
    }
    return settings;
}

double ParseSeconds(const std::string& option, const std::string& text) {
    double value = 0;
    if (!ReadNumber(text, value)) {
        throw UsageError(option + ": expected a positive number of seconds" + Got(text));
    }
    // The range rule is in TimeLimitProblem; an empty answer means that the value is accepted.
    if (const std::string problem = TimeLimitProblem(value); !problem.empty()) {
        throw UsageError(option + ": " + problem + Got(text));
    }
    return value;
}

double ParseFiniteNumber(const std::string& option, const std::string& text, const char* what) {
    double value = 0;
    // The finite check stands apart from the parse, so that an infinity or NaN gets the same
    // message as text that is no number.
    if (!ReadNumber(text, value) || !std::isfinite(value)) {
        throw UsageError(option + ": expected " + what + Got(text));
    }
    return value;
}

void RequireName(const std::string& option, const std::string& text, const char* what) {
    if (text.empty()) throw UsageError(option + ": expected " + what + ", got ''");
}

OptionSyntax TimeLimitOption(const char* help) {
    return {0, "time-limit", "SECONDS", help, "no limit", ValueKind::Number};
}

}  // namespace kvx::tool
