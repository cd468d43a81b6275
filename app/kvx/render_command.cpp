/*
 * Turns one model into one picture file and reports how that went. RunRender reads the options,
 * insists on a single model and declares the output name before RunModels calls RenderOne.
 * RenderOne loads the model, places the camera, has a drawing order chosen for that eye, draws
 * into memory and writes the bytes last. The report is filled along the way, so each way out
 * carries what was known by then. A picture in index order is written like the others, but it ends
 * in RefuseDrawnInIndexOrder rather than in the status "drawn".
 */
#include "app/kvx/render_command.h"

#include <cmath>
#include <sstream>

#include "app/kvx/command_options.h"
#include "app/kvx/drawing_sequence.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/progress_line.h"
#include "app/kvx/render/picture_request.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/safe_text.h"
#include "app/kvx/sequence_report.h"

namespace kvx::tool {

namespace {

using json = Json;

// What the command line settles before a model is loaded. Highlighting and legend are left alone
// here: they depend on the model, and RenderOne sets them in a copy of picture.
struct RenderOptions {
    std::string outputFile;
    PictureFormat format = PictureFormat::Png;
    double yawDegrees = DEFAULT_YAW_DEGREES;
    double pitchDegrees = DEFAULT_PITCH_DEGREES;
    PictureOptions picture;
    bool freshSequence = false;   // --sequence: compute the order instead of reading it
    double timeLimitSeconds = 0;  // 0: none
};

// A missing -o, a name that tells no format and a bad size throw UsageError here, before RunRender
// has even expanded the model names.
RenderOptions ReadOptions(const ParsedArguments& args) {
    RenderOptions o;
    if (!args.Has("output")) throw UsageError("render: -o FILE is required: the picture to write");
    o.outputFile = args.Value("output");
    RequireName("-o", o.outputFile, "a picture file name");
    // Tested ahead of the ending, so that asking for standard output is answered with the reason
    // and not with a complaint about a name.
    if (o.outputFile == "-") {
        throw UsageError(
            "-o -: the picture's format is told by its name, and standard output has none; give a "
            "name ending in .png, .svg or .pdf");
    }
    // The test also fills o.format, so the name's ending is the one thing that chooses the format.
    if (!PictureFormatForPath(o.outputFile, o.format)) {
        throw UsageError("-o: the picture's name must end in .png, .svg or .pdf, got '" +
                         SafeText(o.outputFile) + "'");
    }
    // An angle that is not given keeps the default set in RenderOptions.
    if (args.Has("yaw"))
        o.yawDegrees = ParseFiniteNumber("--yaw", args.Value("yaw"), "a number of degrees");
    if (args.Has("pitch")) {
        o.pitchDegrees = ParseFiniteNumber("--pitch", args.Value("pitch"), "a number of degrees");
    }
    std::string error;
    // The fallback is the default that the option table shows, so a run without --size goes
    // through the same parsing as one with it.
    const std::string size = args.Value("size", "800x600");
    if (!ParsePictureSize(size, o.picture.size, error)) {
        throw UsageError("--size: " + SafeText(error));
    }
    // --labels and --labels index leave labelRanks false; --labels order sets both flags.
    o.picture.labels = args.Has("labels");
    o.picture.labelRanks = args.Value("labels") == "order";
    o.freshSequence = args.Has("sequence");
    if (args.Has("time-limit"))
        o.timeLimitSeconds = ParseSeconds("--time-limit", args.Value("time-limit"));
    return o;
}

// Facts go into the report as soon as they are known: elements is there already when the search
// gives up, and drawOrder when drawing or writing fails. Keep that order when adding one.
ModelReport RenderOne(const ModelName& name, const RenderOptions& options,
                      const ReportSettings& settings, ToolStreams& streams,
                      const RunOutputs& outputs) {
    ModelReport report(settings, name.shown);
    ModelInput input;
    if (!LoadOrRefuse(name, input, report)) return report;
    const std::size_t n = input.model.elements.size();
    report.facts()["elements"] = n;
    // Made before the order is chosen, because the order depends on where the eye is. The same
    // camera goes to DrawPicture, so order and view agree.
    const Camera camera = MakeCamera(input.polygons, {options.yawDegrees, options.pitchDegrees});

    ProgressLine progress(streams.err, ShowsProgress(settings, streams), name.shown);
    const DrawingSequence drawing = ChooseDrawingSequence(
        input, options.freshSequence, options.timeLimitSeconds, &progress, EyePoint(camera));
    // A damaged or missing stored sequence still leaves the model to look at.
    if (!drawing.storedProblem.empty()) {
        report.facts()["storedSequenceProblem"] = drawing.storedProblem;
    }
    // Goes by searched and not by --sequence: a model whose stored sequence is unusable is
    // searched without the option too.
    if (drawing.searched) PutSearchFacts(drawing.search, report.facts());
    // Leaves before the drawing, so a picture already at that name is not replaced.
    if (drawing.gaveUp) {
        return std::move(
            RefuseGaveUp(report, options.timeLimitSeconds, drawing.search.stats.attempts));
    }
    // Only an order computed in this run has a depth to tell; for the others the key is left out.
    if (drawing.order == DrawingOrder::Computed) report.facts()["depth"] = drawing.search.depth;
    // A copy, as options is const and serves the whole run, while marks and legend belong to this
    // model.
    PictureOptions picture = options.picture;
    // Both conditions are needed: the core comes from the search, so index order without a search
    // has nothing to mark.
    if (drawing.searched && drawing.order == DrawingOrder::Index) {
        // The search found the elements that cannot be ordered: marked.
        report.facts()["core"] = CoreJson(drawing.core);
        picture.highlighted = drawing.CoreElements();
        picture.highlightColour = WARNING_COLOUR;
        picture.highlightWords = "cannot be ordered";
    }
    // One sentence for what the picture shows, in the picture and in the message.
    picture.legend = drawing.Notice();
    report.facts()["order"] = DrawingOrderName(drawing.order);
    report.facts()["drawOrder"] = drawing.elements;

    std::vector<std::uint8_t> bytes;
    std::string error;
    // The whole picture is made in bytes first, so a failure here leaves the output file as it
    // was.
    if (!DrawPicture(
            PictureRequest(options.format, input.polygons, drawing.elements, camera, picture),
            bytes, error)) {
        return std::move(report.Refuse(EXIT_TROUBLE, "not written", error));
    }
    std::string lost;
    // Two outcomes besides plain success: false means no picture and ends the model, while true
    // with lost filled means the picture is in place and something of the file it replaced was not
    // kept, which is just a warning.
    if (!outputs.Write(options.outputFile, bytes, error, lost)) {
        return std::move(report.Refuse(EXIT_TROUBLE, "not written",
                                       "cannot write " + options.outputFile + ": " + error));
    }
    if (!lost.empty()) report.Warning(options.outputFile + ": " + lost);
    PutBytes(report.facts(), "output", options.outputFile);

    std::ostringstream line;
    line << name.shown << ": " << n << (n == 1 ? " element" : " elements") << " in "
         << DrawingOrderWords(drawing.order, "order") << " -> " << options.outputFile;
    report.Result(line.str());
    // Comes after the write and the result line, since the picture exists and is worth naming, yet
    // the model must not pass as properly ordered. The last argument tells whether elements are
    // marked in it. Returning here skips the status "drawn" below.
    if (drawing.order == DrawingOrder::Index) {
        RefuseDrawnInIndexOrder(report, picture.legend, !picture.highlighted.empty());
        return report;
    }
    // Reached with a stored or a computed order only. The warning is the legend itself, so the
    // message and the picture say the same sentence.
    if (!drawing.storedProblem.empty()) report.Warning(picture.legend);
    report.facts()["status"] = "drawn";
    return report;
}

// One model needs no parallel work, so the default number of jobs is 1 here and not the context's.
int RunRender(const ParsedArguments& args, ToolContext& context) {
    const RenderOptions options = ReadOptions(args);
    const ReportSettings settings = ParseReportSettings(args, 1);
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    // Counted after expansion, because one operand may be a folder that gives several models. With
    // too many, RefuseStrayValue gets the first chance to throw a closer reason; when it returns,
    // the general message follows.
    if (models.size() != 1) {
        if (models.size() > 1) args.RefuseStrayValue();
        throw UsageError("render draws one model, and " + std::to_string(models.size()) +
                         " were given");
    }
    // outputs keeps a reference to models, so models must outlive it. The picture is declared as
    // the output of model 0 and not in place, before anything is loaded: a picture name that is
    // the model's own file is refused while that file is still whole.
    RunOutputs outputs(models);
    outputs.Add(options.outputFile, 0, false);
    return RunModels("render", models, settings, context.streams, [&](const ModelName& name) {
        return RenderOne(name, options, settings, context.streams, outputs);
    });
}

}  // namespace

// The command is a static built at the first call, so the reference returned stays valid for the
// rest of the program.
const Subcommand& RenderSubcommand() {
    std::vector<OptionSyntax> options = {
        {'o', "output", "FILE", "the picture to write: a name ending in .png, .svg or .pdf",
         nullptr, ValueKind::File, nullptr, false, PICTURE_FILE_TYPES},
        {0, "yaw", "DEGREES", "turn of the eye about the z axis, from the -y side", "35",
         ValueKind::Number},
        {0, "pitch", "DEGREES", "height of the eye above the xy plane", "25", ValueKind::Number},
        {0, "size", "WxH", "picture size in pixels, each side 16 to 8192", "800x600",
         ValueKind::Text},
        {0, "labels", "WHAT",
         "write on each element where it is seen its index, or with order its drawing rank (1 "
         "for the first drawn)",
         "index", ValueKind::Text, "index order", true},
        {0, "sequence", nullptr, "draw in a freshly computed order instead of the stored one",
         nullptr, ValueKind::None},
        TimeLimitOption("give up computing the order after this many seconds"),
    };
    // Must stay above the static command, which takes the finished list by std::move.
    for (const OptionSyntax& o : ReportOptions({.progress = true})) options.push_back(o);
    static const Subcommand command{
        {
            "render",
            "draw a model in the order its stored sequence gives a renderer, as PNG, SVG or PDF",
            "[OPTION]... MODEL -o FILE",
            "Draws one model as a painter's-algorithm renderer would: each element flat-shaded "
            "and outlined, later ones covering earlier ones, in the order the stored sequence "
            "gives for the eye. A model whose stored sequence is unusable is drawn in a freshly "
            "computed order, and the picture says so. One that cannot be sequenced is drawn in "
            "index order with the elements that cannot be ordered marked.",
            std::move(options),
            {{"kvx render HOUSE.KVX -o house.png", "a picture of the model in its stored order"},
             {"kvx render HOUSE.KVX --sequence --labels --size 480x360 -o house.svg",
              "in a freshly computed order, each element labelled with its index"},
             {"kvx render HOUSE.KVX --labels order -o house-order.png",
              "each element labelled with its place in the drawing order"}},
            "the model cannot be sequenced (the picture is still written)",
        },
        RunRender,
    };
    return command;
}

}  // namespace kvx::tool
