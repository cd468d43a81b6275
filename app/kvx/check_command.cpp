/*
 * Checks the sequence stored in each named model and reports the outcome both as text and as
 * facts. RunCheck reads the settings and the names, then hands RunModels a function that takes one
 * model through loading, the element limit, the geometry and the walk, in that order. A step that
 * fails ends that model's report early, so the report holds only the facts found up to there.
 */
#include "app/kvx/check_command.h"

#include <kvx/geometry/model_geometry.h>
#include <kvx/sequence/sequence_check.h>

#include "app/kvx/command_options.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/run_outputs.h"

namespace kvx::tool {

namespace {

using json = Json;

json ViolationJson(const SequenceViolation& v, std::size_t elementCount) {
    json facts = {{"fault", FaultName(v.fault)}, {"description", v.Describe(elementCount)}};
    // A negative number means that the fault names no element. The field is then left out, so that
    // element 0 cannot be mistaken for none. The node goes the same way and takes its group with
    // it.
    if (v.element >= 0) facts["element"] = v.element;
    if (v.node >= 0) {
        facts["node"] = v.node;
        facts["group"] = v.frontGroup ? "front" : "back";
    }
    // The relation here and the value below are given only with the faults they belong to, so a
    // reader of the JSON looks at fault first.
    if (v.fault == SequenceFault::Cut || v.fault == SequenceFault::WrongSide) {
        facts["relation"] = RelationName(v.relation);
    }
    if (v.fault == SequenceFault::RootOutOfRange || v.fault == SequenceFault::LinkOutOfRange) {
        facts["value"] = v.linkValue;
    }
    return facts;
}

int RunCheck(const ParsedArguments& args, ToolContext& context) {
    const ReportSettings settings = ParseReportSettings(args, context.defaultJobs);
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    // Standard output is its only way out.
    const RunOutputs outputs(models);
    return RunModels("check", models, settings, context.streams, [&](const ModelName& name) {
        ModelReport report(settings, name.shown);
        ModelInput input;
        if (!LoadOrRefuse(name, input, report, false)) return report;
        const std::size_t n = input.model.elements.size();
        report.facts()["elements"] = n;
        // Tested before the geometry is built: a model over the limit is refused with its element
        // count but without a reached count, as nothing was walked.
        const std::string problem = ElementLimitProblem(input.model);
        if (!problem.empty()) {
            // Links name at most 255 elements: no stored sequence can reach them all.
            report.Refuse(EXIT_MODEL_REFUSED, "too many elements", "invalid sequence: " + problem);
            return report;
        }
        const ModelGeometry geometry = BuildGeometry(input.model);
        const SequenceCheck check = CheckStoredSequence(input.model, geometry.table);
        // Set before the verdict, so that valid and invalid sequences both report it.
        report.facts()["reached"] = check.reached;
        if (check.valid) {
            report.facts()["status"] = "valid";
            report.facts()["depth"] = check.depth;
            std::string line = name.shown;
            line += ": valid sequence, ";
            line += std::to_string(n);
            line += n == 1 ? " element, depth " : " elements, depth ";
            line += std::to_string(check.depth);
            report.Result(line);
        } else {
            // Both descriptions are made with the same n, so the facts and the refusal's text name
            // the fault alike.
            report.facts()["violation"] = ViolationJson(check.first, n);
            report.Refuse(EXIT_MODEL_REFUSED, "invalid",
                          "invalid sequence: " + check.first.Describe(n));
        }
        return report;
    });
}

}  // namespace

const Subcommand& CheckSubcommand() {
    // Built at the first call and kept until the program ends, so the reference stays good for
    // whoever holds it.
    static const Subcommand command{
        {
            "check",
            "verify the rendering sequence each model stores",
            "[OPTION]... MODEL...",
            "Walks the sequence a model stores from its root element and says whether a "
            "painter's-algorithm renderer can use it: the root and every link in range, no "
            "element reached twice or never, no cycle, and each element on the side of its "
            "splitter's plane that its link says. The first fault found is named.",
            ReportOptions({.manyModels = true}),
            {{"kvx check out/SHIP.KVX", "verify one model's stored sequence"},
             {"kvx check -q models/", "name only the models of a folder whose sequence is wrong"}},
            "some model stores an invalid sequence",
        },
        RunCheck,
    };
    return command;
}

}  // namespace kvx::tool
