/*
 * Works out a rendering sequence for each model and sends the model out with it stored.
 * RunSequence settles every output name through PlanOutputs before RunModels starts, and
 * SequenceOne then takes one model from loading through the search to encoded bytes. Those bytes
 * leave as the report's payload for standard output, or as a pending output that the run puts in
 * place later; SequenceOne writes no model file itself. Several jobs may be at work at once, so
 * OutputFolder, which they share, locks its state.
 */
#include "app/kvx/sequence_command.h"

#include <kvx/io/atomic_file.h>
#include <kvx/io/platform_file.h>
#include <kvx/sequence/link_table.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "app/kvx/command_options.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/progress_line.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/safe_text.h"
#include "app/kvx/sequence_report.h"
#include "app/kvx/standard_streams.h"
#include "app/kvx/tool_sequencing.h"

namespace kvx::tool {

namespace {

using json = Json;
namespace fs = std::filesystem;

// After ReadOptions just one of outputFile, outputFolder and inPlace is in use, and later code
// tells which by inPlace and by the name that is not empty.
struct SequenceOptions {
    std::string outputFile;    // -o: one model; "-" for standard output
    std::string outputFolder;  // -d: each model under its own file name
    bool inPlace = false;
    bool force = false;  // rewrite read-only files too
    double timeLimitSeconds = 0;
    bool toStandardOutput() const { return outputFile == "-"; }
};

SequenceOptions ReadOptions(const ParsedArguments& args) {
    SequenceOptions o;
    // A count rather than tests in pairs, so that none and too many each get their own message.
    const int ways = (args.Has("output") ? 1 : 0) + (args.Has("directory") ? 1 : 0) +
                     (args.Has("in-place") ? 1 : 0);
    if (ways == 0) throw UsageError("sequence: where to write? give one of -o, -d and --in-place");
    if (ways > 1) throw UsageError("sequence: -o, -d and --in-place exclude each other");
    // Both names are read whether given or not. One not given must stay empty, since PlanOutputs
    // and OutputFolder go by that.
    o.outputFile = args.Value("output");
    o.outputFolder = args.Value("directory");
    o.inPlace = args.Has("in-place");
    o.force = args.Has("force");
    // Checked only for an option that was given: the name of the other one is empty, and that is
    // no mistake.
    if (args.Has("output"))
        RequireName("-o", o.outputFile, "a file name, or - for standard output");
    if (args.Has("directory")) RequireName("-d", o.outputFolder, "a folder name");
    if (args.Has("time-limit"))
        o.timeLimitSeconds = ParseSeconds("--time-limit", args.Value("time-limit"));
    return o;
}

// Every output name, worked out before anything is written: an output
// must never land on an input of the run (that model would be lost before
// it is read) nor on another model's output. Throws UsageError.
std::vector<std::string> PlanOutputs(const std::vector<ModelName>& models,
                                     const SequenceOptions& options, const ReportSettings& settings,
                                     RunOutputs& outputs) {
    if (!options.outputFile.empty()) {
        // Each model would get this same target below, so -o takes exactly one; an empty list is
        // refused here as well.
        if (models.size() != 1) {
            throw UsageError("-o names one output file, and " + std::to_string(models.size()) +
                             " models were given; use -d FOLDER for many");
        }
        // As gzip refuses compressed data: bytes that are no text, some of
        // which a terminal takes as commands.
        if (options.toStandardOutput() && !options.force && OutputIsTerminal()) {
            throw UsageError(
                "-o -: standard output is a terminal, and a model is binary; redirect it to a "
                "file or a pipe, or give --force to write it there anyway",
                false);
        }
        // Model bytes and JSON would be mixed in one stream. --force does not lift this, unlike
        // the terminal check above.
        if (options.toStandardOutput() && settings.anyJson()) {
            throw UsageError(std::string("-o - writes the model to standard output: ") +
                             (settings.json ? "--json" : "--json-lines") + " cannot share it");
        }
        // A name that cannot be inspected, such as one that does not exist yet, passes: only a
        // folder already there is refused, with the -d form that would work. "-" is skipped, as it
        // names no path.
        platform::FileInfo named;
        if (!options.toStandardOutput() &&
            platform::InspectPath(options.outputFile, true, named) == 0 &&
            named.kind == platform::FileKind::Directory) {
            throw UsageError("-o: '" + SafeText(options.outputFile) + "' is a folder; use -d " +
                             SafeText(options.outputFile) + " to write into it");
        }
    }
    std::vector<std::string> targets;
    // Adds one target for each model at the same index, even for a model that already has a
    // problem: RunSequence finds the target by position, so skipping one would shift all that
    // follow.
    for (const ModelName& m : models) {
        if (m.standardInput && options.inPlace) {
            throw UsageError("--in-place: standard input cannot be replaced; use -o FILE or -o -");
        }
        if (m.standardInput && !options.outputFolder.empty()) {
            throw UsageError("-d: the model on standard input has no file name; use -o FILE");
        }
        // In place, the model's own path is the target; standard input, which has none, was
        // refused above. With -d only the last part of the path is kept: for -d out, a/SHIP.KVX
        // and b/SHIP.KVX both become out/SHIP.KVX, a clash that Add refuses below.
        if (options.inPlace) {
            targets.push_back(m.path);
        } else if (!options.outputFile.empty()) {
            targets.push_back(options.outputFile);
        } else {
            // Joined with '/' on every system, so that the names kvx prints are the same.
            targets.push_back(
                (fs::path(options.outputFolder) / fs::path(m.path).filename()).generic_string());
        }
    }
    // Standard output is no file to declare; the RunOutputs constructor has already checked it
    // against the inputs.
    if (options.toStandardOutput()) return targets;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Add throws, and that ends the run for every model. A model that already has a problem is
        // therefore not declared, so its target cannot stop the others.
        if (models[i].problem.empty()) outputs.Add(targets[i], i, options.inPlace, options.force);
    }
    return targets;
}

// -d's folder, made when the first model is written so that a run that
// writes nothing makes nothing; once, whatever the number of jobs.
class OutputFolder {
public:
    explicit OutputFolder(std::string path) : path_(std::move(path)) {}
    // The reason it cannot be made, or empty.
    std::string Make() {
        // Held while the folder is being made: a second job waits here and then reads the settled
        // answer, instead of going on before the folder exists.
        const std::lock_guard<std::mutex> hold(lock_);
        // tried_ is set before the attempt, so a failure is not repeated and later models get the
        // same reason. With -o or --in-place the path is empty, and the answer is empty too.
        if (!tried_ && !path_.empty()) {
            tried_ = true;
            std::string error;
            if (!MakeFolders(path_, error))
                problem_ = "cannot make the folder " + path_ + ": " + error;
        }
        return problem_;
    }

private:
    // Guards tried_ and problem_; path_ does not change after construction.
    std::mutex lock_;
    std::string path_;
    bool tried_ = false;
    std::string problem_;
};

// The report leaves with a payload, with a pending output or as a refusal. As the facts are put in
// step by step, a refusal still has those found before it.
ModelReport SequenceOne(const ModelName& name, const std::string& target,
                        const SequenceOptions& options, const ReportSettings& settings,
                        ToolStreams& streams, OutputFolder& folder, const RunOutputs& outputs) {
    ModelReport report(settings, name.shown);
    ModelInput input;
    if (!LoadOrRefuse(name, input, report, false)) return report;
    const std::size_t n = input.model.elements.size();
    report.facts()["elements"] = n;
    // Checked before the search, so a model over the limit costs no search time.
    std::string problem = ElementLimitProblem(input.model);
    if (!problem.empty())
        return std::move(report.Refuse(EXIT_MODEL_REFUSED, "too many elements", problem));
    ProgressLine progress(streams.err, ShowsProgress(settings, streams), name.shown);
    const ToolSequencing sequencing =
        SequenceWithinLimits(input.model, nullptr, options.timeLimitSeconds, &progress);
    // A reference into sequencing, as stats below is one into run, so sequencing has to stay in
    // scope to the end.
    const ModelSequencing& run = sequencing.result;
    // Elements that are not coplanar bring a warning and a count, not a refusal: the search's
    // result is used all the same.
    report.facts()["notCoplanar"] = run.geometry.notCoplanar;
    WarnNotCoplanar(run.geometry.polygons, run.geometry.notCoplanar, report);
    PutSearchFacts(run, report.facts());
    const SearchStats& stats = run.stats;

    std::ostringstream line;
    line << name.shown << ": " << n << (n == 1 ? " element, " : " elements, ");
    // Appends to line at the point where it is called, after "no sequence, " or after the depth. A
    // whole line may read "SHIP.KVX: 12 elements, depth 4, 1 attempt, 0 sub-lists remembered, 3 ms
    // -> out/SHIP.KVX", where 2.6 ms was rounded to 3.
    const auto statsText = [&] {
        line << stats.attempts << (stats.attempts == 1 ? " attempt, " : " attempts, ")
             << stats.remembered
             << (stats.remembered == 1 ? " sub-list remembered" : " sub-lists remembered")
             << (stats.memoryFull ? " (memory full)" : "") << ", "
             << std::llround(Milliseconds(run.elapsed)) << " ms";
    };

    // Giving up does not show that the model cannot be ordered, so no core is reported. The
    // verdict below does come with one, and names its elements.
    if (sequencing.verdict == SearchVerdict::GaveUp) {
        return std::move(RefuseGaveUp(report, options.timeLimitSeconds, stats.attempts));
    }
    if (sequencing.verdict == SearchVerdict::Unorderable) {
        report.facts()["core"] = CoreJson(run.core);
        line << "no sequence, ";
        statsText();
        line << " -> nothing written";
        // With -o - standard output is kept for the model, so this line is held back although no
        // model follows.
        if (!options.toStandardOutput()) report.Result(line.str());
        return std::move(
            report.Refuse(EXIT_MODEL_REFUSED, "cannot be sequenced",
                          "cannot be sequenced: " + CoreWords(run.core, report.verbose())));
    }

    report.facts()["depth"] = run.depth;
    // Must come before rootElement and Encode, which read the model: ahead of this they would give
    // it as it was loaded, without the new links.
    StoreLinks(run.links, input.model);
    report.facts()["rootElement"] = input.model.rootElement();
    PutBytes(report.facts(), "output", target);
    // Standard output needs neither folder nor pending file. No result line is made either, as it
    // would share the stream with the model.
    if (options.toStandardOutput()) {
        // Copied by iterators, so that zero bytes in the model do not end the string early.
        const std::vector<std::uint8_t> bytes = input.model.Encode();
        report.Payload(std::string(bytes.begin(), bytes.end()));
        report.facts()["status"] = "sequenced";
        return report;
    }
    problem = folder.Make();
    // A folder that cannot be made is no fault of the model, hence EXIT_TROUBLE and not
    // EXIT_MODEL_REFUSED as above.
    if (!problem.empty()) return std::move(report.Refuse(EXIT_TROUBLE, "not written", problem));
    // Written, made durable and put in place with the other models done by then.
    report.pending = outputs.Later(target, input.model.Encode(), options.force, input.readAs);
    // Status and result line are filled in while the file is still pending; how the write itself
    // ends is not known here.
    report.facts()["status"] = "sequenced";
    line << "depth " << run.depth << ", ";
    statsText();
    line << " -> " << target;
    report.Result(line.str());
    return report;
}

// The order of the steps matters: the names are planned before the first model is loaded. models,
// targets, folder and outputs are used by reference inside the closure, so they must live until
// RunModels returns.
int RunSequence(const ParsedArguments& args, ToolContext& context) {
    const SequenceOptions options = ReadOptions(args);
    const ReportSettings settings = ParseReportSettings(args, context.defaultJobs);
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    RunOutputs outputs(models, /*inPlaceOffered=*/true);
    const std::vector<std::string> targets = PlanOutputs(models, options, settings, outputs);
    OutputFolder folder(options.outputFolder);
    // Work is called with the models' own entries, so their place gives the target.
    return RunModels("sequence", models, settings, context.streams, [&](const ModelName& name) {
        // Right only for a reference into this vector: for its third entry the difference is 2,
        // and targets[2] belongs to it. A copy of the entry would give a meaningless index.
        const std::size_t i = static_cast<std::size_t>(&name - models.data());
        return SequenceOne(name, targets[i], options, settings, context.streams, folder, outputs);
    });
}

}  // namespace

// As the command is static, its texts and option list are set at the first call and shared by
// later ones.
const Subcommand& SequenceSubcommand() {
    std::vector<OptionSyntax> options = {
        {'o', "output", "FILE", "write the model here (one model); - for standard output", nullptr,
         ValueKind::File},
        {'d', "directory", "FOLDER",
         "write each model into this folder under its own file name (made when missing)", nullptr,
         ValueKind::Folder},
        {0, "in-place", nullptr, "replace each model file itself", nullptr, ValueKind::None},
        {0, "force", nullptr,
         "rewrite an output file even when it is read-only; with -o -, write the model to a "
         "terminal too",
         nullptr, ValueKind::None},
        TimeLimitOption("give up on a model after this many seconds of search"),
    };
    // manyModels is asked for here and not by render, which takes a single model. The list must be
    // complete before std::move hands it to the command.
    for (const OptionSyntax& o :
         ReportOptions({.manyModels = true, .progress = true, .details = true}))
        options.push_back(o);
    static const Subcommand command{
        {
            "sequence",
            "compute each model's rendering sequence and write the model with it",
            "[OPTION]... MODEL... (-o FILE | -d FOLDER | --in-place)",
            "Works out the order in which a painter's-algorithm renderer must draw each model's "
            "elements, the same tree kvxseq finds, and writes the model with it: byte for byte "
            "the OUTPUT.KVX kvxseq would write. Files are replaced whole or not at all. Every "
            "output name is checked before anything is written: no output may be an input of the "
            "run (except with --in-place, a model onto itself) or the output of another model. "
            "A model that cannot be sequenced is named with the elements that cannot be ordered, "
            "and nothing is written for it.",
            std::move(options),
            {{"kvx sequence SHIP.KVX -o SHIP.SEQ.KVX", "sequence one model into a new file"},
             {"kvx sequence models/ -d out -j 4",
              "every model of a folder into out/, four at a time"},
             {"cat SHIP.KVX | kvx sequence - -o - > SHIP.SEQ.KVX",
              "from standard input to standard output"}},
            "some model cannot be sequenced",
        },
        RunSequence,
    };
    return command;
}

}  // namespace kvx::tool
