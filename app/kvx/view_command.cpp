#include "app/kvx/view_command.h"

#include <filesystem>
#include <sstream>

#include "app/kvx/view/drawing_sequence.h"
#include "app/kvx/view/page_model.h"
#include "model/atomic_file.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

const char* OrderWords(DrawingOrder order) {
    switch (order) {
        case DrawingOrder::Stored:
            return "the stored sequence";
        case DrawingOrder::Computed:
            return "a freshly computed sequence";
        case DrawingOrder::Index:
            break;
    }
    return "index order";
}

bool IsPageName(const std::string& name) {
    const std::string extension = std::filesystem::path(name).extension().string();
    std::string lower;
    for (const char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == ".html" || lower == ".htm";
}

ModelReport ViewOne(const std::string& path, const ViewCommandOptions& options,
                    const ToolOutput& output) {
    ModelReport report;
    report.facts = {{"path", path}};
    const auto refuse = [&](int status, const char* state, const std::string& what) {
        return report.Refuse(output, status, state, what);
    };

    ModelInput input;
    std::string problem;
    if (!LoadModelInput(path, false, input, problem)) return refuse(EXIT_TROUBLE, "error", problem);
    const std::size_t n = input.model.elements.size();
    report.facts["elements"] = n;

    ProgressLine progress(output.err, output.errIsTerminal && !output.quiet, path);
    const DrawingSequence drawing =
        ChooseDrawingSequence(input, options.freshSequence, options.timeLimitSeconds, &progress);
    if (drawing.order != DrawingOrder::Stored && drawing.attempts > 0) {
        report.facts["attempts"] = drawing.attempts;
    }
    if (drawing.gaveUp) {
        report.facts["timeLimitSeconds"] = options.timeLimitSeconds;
        std::ostringstream what;
        what << "gave up after " << options.timeLimitSeconds << " s, " << drawing.attempts
             << " attempts";
        return refuse(EXIT_TROUBLE, "gave up", what.str());
    }

    std::string notice;
    if (!drawing.storedProblem.empty()) {
        // A damaged or missing stored sequence still leaves the model to look at.
        report.facts["storedSequenceProblem"] = drawing.storedProblem;
        output.Warning(path, "stored sequence unusable: " + drawing.storedProblem +
                                 "; the page walks a freshly computed sequence");
        notice = "stored sequence unusable (" + drawing.storedProblem +
                 "): drawn in a freshly computed order";
    }
    std::string unsequenceable;
    if (drawing.order == DrawingOrder::Index) {
        unsequenceable =
            "cannot be sequenced: " + drawing.unsequenceable + "; drawn in index order";
        notice = unsequenceable;
        if (!drawing.core.empty()) {
            unsequenceable += ", the elements that cannot be ordered marked";
            report.facts["core"] = {{"members", drawing.core},
                                    {"description", drawing.unsequenceable}};
        }
    }
    report.facts["order"] = DrawingOrderName(drawing.order);

    const std::string page = ViewPage(
        PageModel(std::filesystem::path(path).filename().string(), input, drawing, notice));
    std::string error;
    if (!WriteFileAtomically(options.outputFile,
                             std::vector<std::uint8_t>(page.begin(), page.end()), error)) {
        return refuse(EXIT_TROUBLE, "not written",
                      "cannot write " + options.outputFile + ": " + error);
    }
    report.facts["output"] = options.outputFile;

    std::ostringstream line;
    line << path << ": " << n << (n == 1 ? " element" : " elements") << " in "
         << OrderWords(drawing.order) << " -> " << options.outputFile;
    output.Result(line.str());
    if (!unsequenceable.empty()) {
        output.Problem(path, unsequenceable);
        report.status = EXIT_MODEL_REFUSED;
        report.facts["status"] = "cannot be sequenced";
        return report;
    }
    report.facts["status"] = "written";
    return report;
}

}  // namespace

CLI::App* AddViewCommand(CLI::App& app, ViewCommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "view",
        "write one HTML page that draws a model in its rendering order from an eye you turn");
    command->footer(
        "The page needs no network and no other file. A model whose stored sequence is unusable "
        "is shown in a freshly computed order. One that cannot be sequenced is shown in index "
        "order with the elements that cannot be ordered in red, and the exit status is 1.");
    AddCommonOptions(*command, options.common);
    command->add_option("-o,--output", options.outputFile, "the page: .html or .htm")->required();
    command->add_flag("--sequence", options.freshSequence,
                      "walk a freshly computed sequence instead of the stored one");
    command
        ->add_option("--time-limit", options.timeLimitSeconds,
                     "give up computing the sequence after this many seconds")
        ->check(CLI::PositiveNumber);
    command->callback([&options] {
        if (options.common.models.size() != 1) {
            throw CLI::ValidationError("MODEL", "view shows one model");
        }
        if (!IsPageName(options.outputFile)) {
            throw CLI::ValidationError("-o", "the page's name must end in .html or .htm");
        }
    });
    return command;
}

int RunViewCommand(const ViewCommandOptions& options, const ToolOutput& output) {
    json models = json::array();
    int status = EXIT_ALL_DONE;
    for (const std::string& path : options.common.models) {
        ModelReport report = ViewOne(path, options, output);
        status = WorseStatus(status, report.status);
        models.push_back(std::move(report.facts));
    }
    output.Document({{"command", "view"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
