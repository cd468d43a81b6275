/*
 * Turns one model into one HTML page and reports how that went. RunView checks the command line,
 * finds the optional module and hands the single model to ViewOne through RunModels. ViewOne loads
 * the model, chooses its drawing order, builds the page in memory and writes it to a file or
 * standard output. Facts gathered on the way go into a ModelReport, which each return path hands
 * back. A search that gives up leaves no page, while a model drawn in index order gets its page
 * and is still reported as refused.
 */
#include "app/kvx/view_command.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/kvx/command_options.h"
#include "app/kvx/drawing_sequence.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/safe_text.h"
#include "app/kvx/sequence_report.h"
#include "app/kvx/view/page_model.h"
#include "app/kvx/view/page_module_files.h"

namespace kvx::tool {

namespace {

using json = Json;

// Compares the extension with its ASCII capitals lowered, independent of the locale: "SHIP.HTM"
// gives ".HTM", each capital gains 32 ('H' 72 becomes 'h' 104), and ".htm" matches. A name that is
// only ".html" has no extension for std::filesystem and is refused.
bool IsPageName(const std::string& name) {
    const std::string extension = std::filesystem::path(name).extension().string();
    std::string lower;
    for (const char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == ".html" || lower == ".htm";
}

// Filled by RunView before the model is touched, then only read by ViewOne. A non-empty
// moduleFault means that no page may be written.
struct ViewOptions {
    std::string outputFile;
    bool freshSequence = false;   // --sequence: compute the sequence instead of reading it
    double timeLimitSeconds = 0;  // 0: none
    PageModule module;            // empty: the page only draws
    std::string moduleFault;      // why the module could not be read
};

// The module from the folder KVX_PAGE_MODULE_DIR names, else from the
// install's data folder beside the program, where the build installs it.
void FindPageModule(ViewOptions& options) {
    const char* named = std::getenv(PAGE_MODULE_VARIABLE);
    // A variable set to nothing counts as unset, so the install's folder is used.
    const bool isNamed = named != nullptr && *named != '\0';
    const std::string folder =
        isNamed ? std::string(named) : InstalledModuleFolder(ProgramFile(), KVX_PROGRAM_TO_DATA);
    std::string fault;
    // isNamed also decides how strict the reading is: a folder the user named must hold both
    // files, while an install's folder without the script just leaves the module empty. The fault
    // is kept rather than thrown, so that ViewOne can put it in the model's report.
    if (!ReadPageModule(folder, isNamed, options.module, fault)) {
        options.moduleFault = (isNamed ? std::string(PAGE_MODULE_VARIABLE) + ": " : "") + fault;
    }
}

ModelReport ViewOne(const ModelName& name, const ViewOptions& options,
                    const ReportSettings& settings, ToolStreams& streams,
                    const RunOutputs& outputs) {
    ModelReport report(settings, name.shown);
    // Refused before loading, so a broken module costs no search and leaves an existing page
    // untouched.
    if (!options.moduleFault.empty()) {
        return std::move(report.Refuse(EXIT_TROUBLE, "not written", options.moduleFault));
    }
    ModelInput input;
    // The model file as it was read, for the page to sequence and save.
    std::vector<std::uint8_t> file;
    if (!LoadOrRefuse(name, input, report, true, &file)) return report;
    const std::size_t n = input.model.elements.size();
    report.facts()["elements"] = n;

    ProgressLine progress(streams.err, ShowsProgress(settings, streams), name.shown);
    const DrawingSequence drawing =
        ChooseDrawingSequence(input, options.freshSequence, options.timeLimitSeconds, &progress);
    const std::uint64_t attempts = drawing.search.stats.attempts;
    if (attempts > 0) report.facts()["attempts"] = attempts;
    // Returns ahead of the write: without a chosen order there is nothing to draw.
    if (drawing.gaveUp) return std::move(RefuseGaveUp(report, options.timeLimitSeconds, attempts));

    // A damaged or missing stored sequence still leaves the model to look at.
    if (!drawing.storedProblem.empty()) {
        report.facts()["storedSequenceProblem"] = drawing.storedProblem;
    }
    if (!drawing.core.members.empty()) report.facts()["core"] = CoreJson(drawing.core);
    // One sentence for what the page shows, on the page and in the message.
    const std::string notice = drawing.Notice();
    report.facts()["order"] = DrawingOrderName(drawing.order);

    // Only the last part of the path reaches the page: "ships/SHIP.KVX" is titled "SHIP.KVX".
    const std::string title = name.standardInput
                                  ? std::string("standard input")
                                  : std::filesystem::path(name.path).filename().string();
    const std::string page =
        ViewPage(PageModel(title, input, drawing, notice), file, options.module);
    const bool toStandardOutput = options.outputFile == "-";
    std::string error;
    std::string lost;
    if (toStandardOutput) {
        report.Payload(page);
    } else if (!outputs.Write(options.outputFile,
                              std::vector<std::uint8_t>(page.begin(), page.end()), error, lost)) {
        // error explains a write that failed; lost is looked at only after one that succeeded, and
        // becomes a warning instead of a refusal.
        return std::move(report.Refuse(EXIT_TROUBLE, "not written",
                                       "cannot write " + options.outputFile + ": " + error));
    }
    if (!lost.empty()) report.Warning(options.outputFile + ": " + lost);
    PutBytes(report.facts(), "output", options.outputFile);

    // Standard output holds the page alone when it is the page's file.
    if (!toStandardOutput) {
        std::ostringstream line;
        line << name.shown << ": " << n << (n == 1 ? " element" : " elements") << " in "
             << DrawingOrderWords(drawing.order, "sequence") << " -> " << options.outputFile;
        report.Result(line.str());
    }
    // The page is already written here. The refusal tells the caller that the order is not a
    // rendering order, and whether the elements to blame were found.
    if (drawing.order == DrawingOrder::Index) {
        RefuseDrawnInIndexOrder(report, notice, !drawing.core.members.empty());
        return report;
    }
    // In the other two orders a notice is only a warning, and the status stays "written".
    if (!notice.empty()) report.Warning(notice);
    report.facts()["status"] = "written";
    return report;
}

// Usage errors are thrown before the module is read or an output registered, so a bad command line
// changes no file.
int RunView(const ParsedArguments& args, ToolContext& context) {
    ViewOptions options;
    if (!args.Has("output")) throw UsageError("view: -o FILE is required: the page to write");
    options.outputFile = args.Value("output");
    RequireName("-o", options.outputFile, "a page file name, or - for standard output");
    if (options.outputFile != "-" && !IsPageName(options.outputFile)) {
        throw UsageError("-o: the page's name must end in .html or .htm, got '" +
                         SafeText(options.outputFile) + "'");
    }
    options.freshSequence = args.Has("sequence");
    if (args.Has("time-limit")) {
        options.timeLimitSeconds = ParseSeconds("--time-limit", args.Value("time-limit"));
    }
    const ReportSettings settings = ParseReportSettings(args, 1);
    // The page and a JSON report would mix in one stream, and neither could then be read.
    if (options.outputFile == "-" && settings.anyJson()) {
        throw UsageError(std::string("-o - writes the page to standard output: ") +
                         (settings.json ? "--json" : "--json-lines") + " cannot share it");
    }
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    // Counted after expansion, so one operand that stands for two models is refused as well as two
    // operands.
    if (models.size() != 1) {
        throw UsageError("view shows one model, and " + std::to_string(models.size()) +
                         " were given");
    }
    FindPageModule(options);
    // Built from the models, so the inputs are known before the page's name is added; "-" names no
    // file and is not added.
    RunOutputs outputs(models);
    if (options.outputFile != "-") outputs.Add(options.outputFile, 0, false);
    return RunModels("view", models, settings, context.streams, [&](const ModelName& name) {
        return ViewOne(name, options, settings, context.streams, outputs);
    });
}

}  // namespace

const Subcommand& ViewSubcommand() {
    // RunView looks options up by the long names given here, such as "output" and "sequence", so a
    // name changed in one place must change in the other.
    std::vector<OptionSyntax> options = {
        {'o', "output", "FILE",
         "the page to write: a name ending in .html or .htm, or - for standard output", nullptr,
         ValueKind::File, nullptr, false, "html htm"},
        {0, "sequence", nullptr, "walk a freshly computed sequence instead of the stored one",
         nullptr, ValueKind::None},
        TimeLimitOption("give up computing the sequence after this many seconds"),
    };
    for (const OptionSyntax& o : ReportOptions({.progress = true})) options.push_back(o);
    // Built on the first call only, which takes the options by move. Later calls fill the local
    // list again, drop it and return the same object, so the reference stays valid until the
    // program ends.
    static const Subcommand command{
        {
            "view",
            "write one HTML page that draws a model in its rendering order from an eye you turn",
            "[OPTION]... MODEL -o FILE",
            "The page needs no network and no other file. A model whose stored sequence is "
            "unusable is shown in a freshly computed order. One that cannot be sequenced is shown "
            "in index order with the elements that cannot be ordered in red. It is the page "
            "kvx.html with the model open: where kvx finds the WebAssembly module (installed "
            "beside kvx.html, or in the folder KVX_PAGE_MODULE_DIR names) it also sequences and "
            "saves the model and opens others; without, it says where kvx.html is.",
            std::move(options),
            {{"kvx view SHIP.KVX -o ship.html", "a page to turn the model in a browser"},
             {"kvx view HOUSE.KVX --sequence -o house.html",
              "walk a freshly computed sequence instead of the one the model stores"}},
            "the model cannot be sequenced (the page is still written)",
        },
        RunView,
    };
    return command;
}

}  // namespace kvx::tool
