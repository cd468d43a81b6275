#include "app/kvx/render_command.h"

#include <cmath>
#include <numeric>
#include <sstream>

#include "app/kvx/model_input.h"
#include "app/kvx/model_sequencing.h"
#include "app/kvx/progress_line.h"
#include "app/kvx/render/model_picture.h"
#include "model/atomic_file.h"
#include "sequence/painter_order.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

// Which order the picture was painted in.
enum class PaintedOrder { Stored, Computed, Index };

const char* OrderName(PaintedOrder order) {
    switch (order) {
        case PaintedOrder::Stored:
            return "stored";
        case PaintedOrder::Computed:
            return "computed";
        case PaintedOrder::Index:
            break;
    }
    return "index";
}

const char* OrderWords(PaintedOrder order) {
    switch (order) {
        case PaintedOrder::Stored:
            return "the stored order";
        case PaintedOrder::Computed:
            return "a freshly computed order";
        case PaintedOrder::Index:
            break;
    }
    return "index order";
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

// What to paint: the order, and what the picture must say about it.
struct Painting {
    std::vector<std::int32_t> order;
    PaintedOrder painted = PaintedOrder::Stored;
    PictureOptions picture;
};

ModelReport RenderOne(const std::string& path, const RenderCommandOptions& options,
                      const PictureOptions& pictureOptions, PictureFormat format,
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
    const Camera camera = MakeCamera(input.polygons, {options.yawDegrees, options.pitchDegrees});
    const Vec3 eye = EyePoint(camera);

    Painting painting;
    painting.picture = pictureOptions;
    std::string sequenceProblem;  // why the picture is not in a sequence's order
    bool needFresh = options.freshSequence;
    if (!needFresh) {
        const PainterOrder stored =
            WalkInPaintersOrder(ReadStoredSequence(input.model), input.polygons, eye);
        if (stored.complete()) {
            painting.order = stored.elements;
        } else {
            // A damaged or missing stored sequence still leaves the model to look at.
            report.facts["storedSequenceProblem"] = stored.problem;
            std::string what = "stored sequence unusable: ";
            what += stored.problem;
            what += "; drawing a freshly computed sequence";
            output.Warning(path, what);
            painting.picture.legend = "stored sequence unusable (";
            painting.picture.legend += stored.problem;
            painting.picture.legend += "): drawn in a freshly computed order";
            needFresh = true;
        }
    }
    if (needFresh) {
        painting.painted = PaintedOrder::Computed;
        problem = ElementLimitProblem(input.model);
        if (!problem.empty()) {
            sequenceProblem = problem;
        } else {
            input.table = BuildRelationTable(input.polygons);
            SequenceLimits limits;
            limits.timeLimitSeconds = options.timeLimitSeconds;
            ProgressLine progress(output.err, output.errIsTerminal && !output.quiet, path);
            const ModelSequencing run = SequenceModel(input.table, limits, &progress);
            report.facts["attempts"] = run.stats.attempts;
            if (run.outcome == SequenceOutcome::GaveUp) {
                report.facts["timeLimitSeconds"] = options.timeLimitSeconds;
                std::string what = "gave up after ";
                what += SecondsText(options.timeLimitSeconds);
                what += ", ";
                what += std::to_string(run.stats.attempts);
                what += " attempts";
                return refuse(EXIT_TROUBLE, "gave up", what);
            }
            if (run.outcome == SequenceOutcome::Found) {
                const PainterOrder fresh =
                    WalkInPaintersOrder(SequenceFromTree(run.tree, n), input.polygons, eye);
                painting.order = fresh.elements;
                report.facts["depth"] = run.depth;
            } else {
                json members = json::array();
                for (const CoreMember& m : run.core.members) {
                    painting.picture.highlighted.push_back(m.element);
                    members.push_back({{"element", m.element}, {"cutBy", m.cutBy}});
                }
                sequenceProblem = DescribeUnorderableCore(run.core);
                report.facts["core"] = {{"members", members}, {"description", sequenceProblem}};
                painting.picture.highlightColour = WARNING_COLOUR;
            }
        }
    }
    if (!sequenceProblem.empty()) {
        // No order exists to show: every element in index order, the reason marked.
        painting.order.resize(n);
        std::iota(painting.order.begin(), painting.order.end(), 0);
        painting.painted = PaintedOrder::Index;
        painting.picture.legend = "cannot be sequenced: ";
        painting.picture.legend += sequenceProblem;
        painting.picture.legend += "; drawn in index order";
    }
    report.facts["order"] = OrderName(painting.painted);
    report.facts["drawOrder"] = painting.order;

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!MakeModelPicture(format, input.polygons, painting.order, camera, painting.picture, bytes,
                          error)) {
        return refuse(EXIT_TROUBLE, "not written", error);
    }
    if (!WriteFileAtomically(options.outputFile, bytes, error)) {
        std::string what = "cannot write ";
        what += options.outputFile;
        what += ": ";
        what += error;
        return refuse(EXIT_TROUBLE, "not written", what);
    }
    report.facts["output"] = options.outputFile;

    std::ostringstream line;
    line << path << ": " << n << (n == 1 ? " element" : " elements") << " in "
         << OrderWords(painting.painted) << " -> " << options.outputFile;
    output.Result(line.str());
    if (!sequenceProblem.empty()) {
        std::string what = "cannot be sequenced: ";
        what += sequenceProblem;
        what += "; drawn in index order";
        if (!painting.picture.highlighted.empty())
            what += ", the elements that cannot be ordered marked";
        output.Problem(path, what);
        report.status = EXIT_MODEL_REFUSED;
        report.facts["status"] = "cannot be sequenced";
        return report;
    }
    report.facts["status"] = "drawn";
    return report;
}

// Degrees as a finite number; CLI11 alone would take "nan" and "inf".
CLI::Validator FiniteDegrees() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::istringstream in(text);
            double value = 0;
            in >> value;
            if (!in || !in.eof() || !std::isfinite(value)) return "not a finite number: " + text;
            return {};
        },
        "DEGREES");
}

}  // namespace

CLI::App* AddRenderCommand(CLI::App& app, RenderCommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "render",
        "draw a model in the order its stored sequence gives a renderer, as PNG, SVG or PDF");
    command->footer(
        "A model whose stored sequence is unusable is drawn in a freshly computed order. One "
        "that cannot be sequenced is drawn in index order with the elements that cannot be "
        "ordered marked, and the exit status is 1.");
    AddCommonOptions(*command, options.common);
    command->add_option("-o,--output", options.outputFile, "the picture: .png, .svg or .pdf")
        ->required();
    command
        ->add_option("--yaw", options.yawDegrees,
                     "turn of the eye about the z axis, from the -y side (default 35)")
        ->check(FiniteDegrees());
    command
        ->add_option("--pitch", options.pitchDegrees,
                     "height of the eye above the xy plane (default 25)")
        ->check(FiniteDegrees());
    command->add_option("--size", options.size, "picture size in pixels (default 800x600)");
    command->add_flag("--labels", options.labels, "write each element's index at its centre");
    command->add_flag("--sequence", options.freshSequence,
                      "draw in a freshly computed order instead of the stored one");
    command
        ->add_option("--time-limit", options.timeLimitSeconds,
                     "give up computing the order after this many seconds")
        ->check(CLI::PositiveNumber);
    command->callback([&options] {
        if (options.common.models.size() != 1) {
            throw CLI::ValidationError("MODEL", "render draws one model");
        }
        PictureSize size;
        std::string error;
        if (!ParsePictureSize(options.size, size, error)) {
            throw CLI::ValidationError("--size", error);
        }
        PictureFormat format = PictureFormat::Png;
        if (!PictureFormatForPath(options.outputFile, format)) {
            throw CLI::ValidationError("-o", "the picture's name must end in .png, .svg or .pdf");
        }
    });
    return command;
}

int RunRenderCommand(const RenderCommandOptions& options, const ToolOutput& output) {
    PictureOptions picture;
    std::string error;
    PictureFormat format = PictureFormat::Png;
    // Both were checked when the command line was read.
    ParsePictureSize(options.size, picture.size, error);
    PictureFormatForPath(options.outputFile, format);
    picture.labels = options.labels;
    json models = json::array();
    int status = EXIT_ALL_DONE;
    for (const std::string& path : options.common.models) {
        ModelReport report = RenderOne(path, options, picture, format, output);
        status = WorseStatus(status, report.status);
        models.push_back(std::move(report.facts));
    }
    output.Document({{"command", "render"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
