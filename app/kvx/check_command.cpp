#include "app/kvx/check_command.h"

#include "app/kvx/model_input.h"
#include "sequence/sequence_check.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

const char* FaultName(SequenceFault fault) {
    switch (fault) {
        case SequenceFault::None:
            return "none";
        case SequenceFault::RootOutOfRange:
            return "root out of range";
        case SequenceFault::LinkOutOfRange:
            return "link out of range";
        case SequenceFault::Cycle:
            return "cycle";
        case SequenceFault::ReachedTwice:
            return "reached twice";
        case SequenceFault::CutsOwnPlane:
            return "cuts own plane";
        case SequenceFault::Cut:
            return "cut";
        case SequenceFault::WrongSide:
            return "wrong side";
        case SequenceFault::NotReached:
            return "not reached";
    }
    return "unknown";
}

json ViolationJson(const SequenceViolation& v, std::size_t elementCount) {
    json facts = {{"fault", FaultName(v.fault)}, {"description", v.Describe(elementCount)}};
    if (v.element >= 0) facts["element"] = v.element;
    if (v.node >= 0) {
        facts["node"] = v.node;
        facts["group"] = v.frontGroup ? "front" : "back";
    }
    if (v.fault == SequenceFault::Cut || v.fault == SequenceFault::WrongSide) {
        facts["relation"] = RelationName(v.relation);
    }
    if (v.fault == SequenceFault::RootOutOfRange || v.fault == SequenceFault::LinkOutOfRange) {
        facts["value"] = v.linkValue;
    }
    return facts;
}

}  // namespace

CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options) {
    CLI::App* command =
        app.add_subcommand("check", "verify the rendering sequence each model stores");
    AddCommonOptions(*command, options.common);
    return command;
}

int RunCheckCommand(const CheckCommandOptions& options, const ToolOutput& output) {
    int status = EXIT_ALL_DONE;
    json models = json::array();
    for (const std::string& path : options.common.models) {
        ModelInput input;
        if (!LoadOrReport(path, output, input, status, models)) continue;
        const std::size_t n = input.model.elements.size();
        json facts = {{"path", path}, {"elements", n}};
        const std::string problem = ElementLimitProblem(input.model);
        if (!problem.empty()) {
            // Links name at most 255 elements: no stored sequence can reach them all.
            output.Problem(path, "invalid sequence: " + problem);
            status = WorseStatus(status, EXIT_MODEL_REFUSED);
            facts["status"] = "too many elements";
            facts["error"] = problem;
            models.push_back(std::move(facts));
            continue;
        }
        input.table = BuildRelationTable(input.polygons);
        const SequenceCheck check = CheckStoredSequence(input.model, input.table);
        facts["reached"] = check.reached;
        if (check.valid) {
            facts["status"] = "valid";
            facts["depth"] = check.depth;
            std::string line = path;
            line += ": valid sequence, ";
            line += std::to_string(n);
            line += n == 1 ? " element, depth " : " elements, depth ";
            line += std::to_string(check.depth);
            output.Result(line);
        } else {
            facts["status"] = "invalid";
            facts["violation"] = ViolationJson(check.first, n);
            output.Problem(path, "invalid sequence: " + check.first.Describe(n));
            status = WorseStatus(status, EXIT_MODEL_REFUSED);
        }
        models.push_back(std::move(facts));
    }
    output.Document({{"command", "check"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
