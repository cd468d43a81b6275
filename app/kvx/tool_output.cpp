/*
 * Collects what one model's run has to say and writes it out when its turn comes. ModelReport
 * queues pieces of text, each marked for standard output or standard error, beside its JSON facts
 * and status; quiet, verbose and JSON settings are applied while queuing, not while writing. Until
 * the report is emitted, WarnPending and FailPending can still change the queue. EmitReport then
 * sends the pieces in order, and FinishRun makes the last flush and settles the exit status.
 */
#include "app/kvx/tool_output.h"

#include <kvx/version.h>

#include <algorithm>

#include "app/kvx/json.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

// "kvx: what" as one line.
std::string RunLine(std::string_view what) {
    std::string text = "kvx: ";
    text += what;
    text += '\n';
    return text;
}

// An indent of -1, which EmitReport passes, puts the whole document on one line.
std::string DocumentText(const Json& document, int indent) {
    // Byte strings are made valid UTF-8 where they are put (PutBytes);
    // replacing is only the last guard against a throw.
    return document.dump(indent, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::string OutputFailure(const ToolStreams& streams) {
    return "cannot write to standard output: " + streams.out.FailureReason();
}

}  // namespace

const char* ToolVersion() { return KVX_VERSION_STRING; }

// Keeps a pointer to settings, not a copy, so they must outlive the report.
ModelReport::ModelReport(const ReportSettings& settings, std::string shown)
    : settings_(&settings),
      shown_(std::move(shown)),
      facts_(std::make_unique<Json>(Json::object())) {}
// Defaulted here and not in the header because destroying the unique_ptr needs Json to be a
// complete type.
ModelReport::ModelReport(ModelReport&&) noexcept = default;
ModelReport& ModelReport::operator=(ModelReport&&) noexcept = default;
ModelReport::~ModelReport() = default;

// shown_ is escaped already, so only what goes through SafeText.
void ModelReport::Problem(std::string_view what) {
    pieces_.push_back({true, RunLine(shown_ + ": " + SafeText(what))});
}

// The status is assigned, not combined through WorseStatus: after two refusals the facts and
// status are those of the second, while both messages stay queued.
ModelReport& ModelReport::Refuse(int exitStatus, const char* state, const std::string& what) {
    Problem(what);
    status = exitStatus;
    facts()["status"] = state;
    PutBytes(facts(), "error", what);
    return *this;
}

void ModelReport::Warning(std::string_view what) {
    if (!settings_->quiet) Problem(what);
}

void ModelReport::Detail(std::string_view what) {
    if (settings_->verbose && !settings_->quiet) Problem(what);
}

void ModelReport::Result(std::string_view line) {
    if (settings_->anyJson() || settings_->quiet) return;
    std::string text = SafeText(line);
    text += '\n';
    pieces_.push_back({false, std::move(text)});
}

void ModelReport::Text(std::string text) {
    if (settings_->anyJson() || settings_->quiet) return;
    pieces_.push_back({false, std::move(text)});
}

void ModelReport::PendingOutput::Write() {
    written = true;
    // prepare reads bytes through *this, so they can be released only after it returns. The swap
    // gives the memory back, which clear() need not do.
    writtenWell = prepare(*this, error, lost, replacement);
    // The bytes are in the file now, or will never be.
    std::vector<std::uint8_t>().swap(bytes);
}

void ModelReport::FailPending(const std::string& why) {
    // Copied first, because the reset destroys the object that holds it.
    const std::string target = pending->target;
    pending.reset();
    // Takes back result lines that speak of a file which is not there; problems and warnings
    // already queued stay.
    std::erase_if(pieces_, [](const Piece& p) { return !p.toError; });
    Refuse(EXIT_TROUBLE, "not written", "cannot write " + target + ": " + why);
}

void ModelReport::WarnPending(std::string_view what) {
    if (settings_->quiet) return;
    // If nothing is queued for standard output, as with --json, this is end() and the warning goes
    // last. Several warnings keep their order, since each is inserted right before the same piece.
    const auto result =
        std::find_if(pieces_.begin(), pieces_.end(), [](const Piece& p) { return !p.toError; });
    std::string line = shown_;
    // Compared in escaped form because shown_ is escaped. Model a.kvx written over itself gives
    // "kvx: a.kvx: what"; written to b.kvx it gives "kvx: a.kvx: b.kvx: what".
    if (const std::string target = SafeText(pending->target); target != shown_) {
        line += ": " + target;
    }
    line += ": " + SafeText(what);
    pieces_.insert(result, {true, RunLine(line)});
}

void ModelReport::Payload(std::string bytes) { pieces_.push_back({false, std::move(bytes)}); }

void RunProblem(ToolStreams& streams, std::string_view what) {
    streams.err.WriteAbove(RunLine(what));
}

bool EmitReport(ToolStreams& streams, const ReportSettings& settings, const char* command,
                const ModelReport& report) {
    // Read before anything is written, so that only a failure that first happens in this call is
    // reported here.
    const bool failedBefore = streams.out.failed();
    TerminalLine::Pause paused(streams.err);
    for (const ModelReport::Piece& piece : report.pieces()) {
        if (piece.toError) {
            // What went to standard output so far goes first, as it was said first.
            streams.out.Flush();
            paused.Write(piece.text);
        } else {
            streams.out.Write(piece.text);
        }
    }
    if (settings.jsonLines) {
        streams.out.Write(
            DocumentText(DocumentFor(command, report.status, Json::array({report.facts()})), -1));
    }
    const bool ok = streams.out.Flush();
    if (!ok && !failedBefore) paused.Write(RunLine(OutputFailure(streams)));
    return ok;
}

Json DocumentFor(const char* command, int exitStatus, Json models) {
    return {{"kvx", ToolVersion()},
            {"schema", JSON_SCHEMA_VERSION},
            {"command", command},
            {"exitStatus", exitStatus},
            {"models", std::move(models)}};
}

int FinishRun(ToolStreams& streams, int status) {
    const bool failedBefore = streams.out.failed();
    // Flush is also false for a failure from earlier in the run, so that still ends in
    // EXIT_TROUBLE, but without a second message.
    if (streams.out.Flush()) return status;
    if (!failedBefore) RunProblem(streams, OutputFailure(streams));
    return EXIT_TROUBLE;
}

}  // namespace kvx::tool
