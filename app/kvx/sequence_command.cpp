#include "app/kvx/sequence_command.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/kvx/model_input.h"
#include "app/kvx/model_sequencing.h"
#include "app/kvx/progress_line.h"
#include "sequence/link_table.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

json CoreJson(const UnorderableCore& core) {
    json members = json::array();
    for (const CoreMember& m : core.members) {
        members.push_back({{"element", m.element}, {"cutBy", m.cutBy}});
    }
    return {{"members", members},
            {"withoutSearch", core.withoutSearch},
            {"reduced", core.reduced},
            {"description", DescribeUnorderableCore(core)}};
}

// Where each model goes, and which model each file was already written for.
class OutputPlan {
public:
    explicit OutputPlan(const SequenceCommandOptions& options) : options_(options) {}

    std::string TargetFor(const std::string& model) const {
        if (options_.inPlace) return model;
        if (!options_.outputFile.empty()) return options_.outputFile;
        return (std::filesystem::path(options_.outputFolder) /
                std::filesystem::path(model).filename())
            .string();
    }

    // Another model that an earlier success wrote target for, or empty:
    // two models of the same name must not land in one file under -d.
    std::string EarlierWriter(const std::string& target, const std::string& model) const {
        const auto found = writtenFor_.find(Identity(target));
        return found == writtenFor_.end() || found->second == model ? std::string{} : found->second;
    }

    void Written(const std::string& target, const std::string& model) {
        writtenFor_.emplace(Identity(target), model);
    }

private:
    static std::string Identity(const std::string& target) {
        std::error_code error;
        const std::filesystem::path p = std::filesystem::weakly_canonical(target, error);
        return error ? std::filesystem::path(target).lexically_normal().string() : p.string();
    }

    const SequenceCommandOptions& options_;
    std::map<std::string, std::string> writtenFor_;  // file, model
};

ModelReport SequenceOne(const std::string& path, const SequenceCommandOptions& options,
                        OutputPlan& plan, const ToolOutput& output) {
    ModelReport report{EXIT_ALL_DONE, {{"path", path}}};
    const auto refuse = [&](int status, const char* state, const std::string& what) {
        return report.Refuse(output, status, state, what);
    };

    ModelInput input;
    std::string problem;
    if (!LoadModelInput(path, false, input, problem)) return refuse(EXIT_TROUBLE, "error", problem);
    const std::size_t n = input.model.elements.size();
    report.facts["elements"] = n;
    problem = ElementLimitProblem(input.model);
    if (!problem.empty()) return refuse(EXIT_MODEL_REFUSED, "too many elements", problem);
    report.facts["notCoplanar"] = input.notCoplanar;
    for (const std::int32_t e : input.notCoplanar) {
        output.Warning(path, "element " + std::to_string(e) + " is not coplanar");
    }
    input.table = BuildRelationTable(input.polygons);

    SequenceLimits limits;
    limits.timeLimitSeconds = options.timeLimitSeconds;
    ProgressLine progress(output.err, output.errIsTerminal && !output.quiet, path);
    const ModelSequencing run = SequenceModel(input.table, limits, &progress);
    const SearchStats& stats = run.stats;
    report.facts["attempts"] = stats.attempts;
    report.facts["subListsSearched"] = stats.calls;
    report.facts["remembered"] = stats.remembered;
    report.facts["rememberedFailures"] = stats.rememberedFailures;
    report.facts["prunedSubLists"] = stats.prunedSubLists;
    report.facts["milliseconds"] = Milliseconds(run.elapsed);

    std::ostringstream line;
    line << path << ": " << n << (n == 1 ? " element, " : " elements, ");
    const auto statsText = [&] {
        line << stats.attempts << " attempts, " << stats.remembered << " sub-lists remembered, "
             << std::llround(Milliseconds(run.elapsed)) << " ms";
    };

    if (run.outcome == SequenceOutcome::GaveUp) {
        report.facts["timeLimitSeconds"] = options.timeLimitSeconds;
        std::string what = "gave up after ";
        what += SecondsText(options.timeLimitSeconds);
        what += ", ";
        what += std::to_string(stats.attempts);
        what += " attempts";
        return refuse(EXIT_TROUBLE, "gave up", what);
    }
    if (run.outcome == SequenceOutcome::Unorderable) {
        report.facts["core"] = CoreJson(run.core);
        line << "no sequence, ";
        statsText();
        line << " -> nothing written";
        output.Result(line.str());
        std::string what = "cannot be sequenced: ";
        what += DescribeUnorderableCore(run.core);
        return refuse(EXIT_MODEL_REFUSED, "cannot be sequenced", what);
    }

    report.facts["depth"] = run.depth;
    StoreSequenceLinks(run.tree, input.model);
    report.facts["rootElement"] = input.model.rootElement();
    const std::string target = plan.TargetFor(path);
    report.facts["output"] = target;
    const std::string earlier = plan.EarlierWriter(target, path);
    if (!earlier.empty()) {
        std::string what = "not written: ";
        what += target;
        what += " was already written for ";
        what += earlier;
        return refuse(EXIT_TROUBLE, "not written", what);
    }
    std::string saveError;
    // -d names a folder for the results: made when it is not there yet.
    if (!options.outputFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.outputFolder, ec);
    }
    if (!input.model.Save(target, saveError)) {
        std::string what = "cannot write ";
        what += target;
        what += ": ";
        what += saveError;
        return refuse(EXIT_TROUBLE, "not written", what);
    }
    plan.Written(target, path);
    report.facts["status"] = "sequenced";
    line << "depth " << run.depth << ", ";
    statsText();
    line << " -> " << target;
    output.Result(line.str());
    return report;
}

}  // namespace

CLI::App* AddSequenceCommand(CLI::App& app, SequenceCommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "sequence", "compute each model's rendering sequence and write the model with it");
    AddCommonOptions(*command, options.common);
    CLI::Option* file =
        command->add_option("-o,--output", options.outputFile, "write the model here (one model)");
    CLI::Option* folder = command->add_option("-d,--directory", options.outputFolder,
                                              "write each model to this folder, same file name");
    CLI::Option* inPlace =
        command->add_flag("--in-place", options.inPlace, "replace each model file itself");
    file->excludes(folder)->excludes(inPlace);
    folder->excludes(inPlace);
    command
        ->add_option("--time-limit", options.timeLimitSeconds,
                     "give up on a model after this many seconds of search")
        ->check(CLI::PositiveNumber);
    command->callback([file, folder, inPlace, &options] {
        if (file->count() + folder->count() + inPlace->count() == 0) {
            throw CLI::RequiredError("one of -o, -d and --in-place");
        }
        if (file->count() > 0 && options.common.models.size() != 1) {
            throw CLI::ValidationError("-o", "names one output file: give one model, or use -d");
        }
    });
    return command;
}

int RunSequenceCommand(const SequenceCommandOptions& options, const ToolOutput& output) {
    OutputPlan plan(options);
    int status = EXIT_ALL_DONE;
    json models = json::array();
    for (const std::string& path : options.common.models) {
        ModelReport report = SequenceOne(path, options, plan, output);
        status = WorseStatus(status, report.status);
        models.push_back(std::move(report.facts));
    }
    output.Document({{"command", "sequence"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
