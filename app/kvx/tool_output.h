// What every kvx subcommand shares about its output: the exit statuses,
// one model's report (kept until its turn), and the JSON document.
#pragma once

#include <kvx/io/atomic_file.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kvx/json_fwd.h"
#include "app/kvx/progress_line.h"
#include "app/kvx/standard_streams.h"

namespace kvx::tool {

inline constexpr int EXIT_ALL_DONE = 0;
// Some model cannot be sequenced (sequence) or stores an invalid sequence (check).
inline constexpr int EXIT_MODEL_REFUSED = 1;
// Bad usage, or a file that cannot be read, is damaged or cannot be written.
inline constexpr int EXIT_TROUBLE = 2;

// The version every JSON document names, and the version of its layout
// (docs/kvx-output.schema.json): raised when a field changes meaning.
const char* ToolVersion();
inline constexpr int JSON_SCHEMA_VERSION = 1;

// The worse of two exit statuses: trouble outranks a refused model.
inline int WorseStatus(int a, int b) { return a > b ? a : b; }

// Where a run writes: standard output checked on every flush, standard
// error shared with the progress line.
struct ToolStreams {
    StandardStream& out;
    TerminalLine& err;
    bool errIsTerminal = false;  // one that can show a progress line
};

// The output choices every subcommand on models takes.
struct ReportSettings {
    bool json = false;       // one document at the end
    bool jsonLines = false;  // one document per model, as each is done
    bool quiet = false;      // problems only
    bool verbose = false;    // every detail, e.g. each element off its plane
    bool progress = true;    // a progress line when standard error can show one
    unsigned jobs = 1;
    bool anyJson() const { return json || jsonLines; }
};

// A progress line only where a person sees it, and never with --quiet.
inline bool ShowsProgress(const ReportSettings& settings, const ToolStreams& streams) {
    return settings.progress && streams.errIsTerminal && !settings.quiet;
}

// What one model's run came to: its exit status, its JSON facts, and its
// text for standard output and error in the order it was said.
class ModelReport {
public:
    // shown: the model's name as messages show it (escaped).
    ModelReport(const ReportSettings& settings, std::string shown);
    ModelReport(ModelReport&&) noexcept;
    ModelReport& operator=(ModelReport&&) noexcept;
    ~ModelReport();

    int status = EXIT_ALL_DONE;
    // Its JSON facts, an object from the start.
    Json& facts() { return *facts_; }
    const Json& facts() const { return *facts_; }

    const std::string& shown() const { return shown_; }
    bool verbose() const { return settings_->verbose && !settings_->quiet; }
    // "kvx: NAME: what" on standard error; shown also with --quiet.
    void Problem(std::string_view what);
    // Problem, and the facts' status, state and error.
    ModelReport& Refuse(int exitStatus, const char* state, const std::string& what);
    // A remark on standard error, not shown with --quiet.
    void Warning(std::string_view what);
    // A remark shown only with -v.
    void Detail(std::string_view what);
    // One result line on standard output, unless JSON or --quiet.
    void Result(std::string_view line);
    // Text for standard output as it is (already made safe), unless JSON or --quiet.
    void Text(std::string text);
    // Bytes for standard output whatever the settings: a model written with -o -.
    void Payload(std::string bytes);

    // An output made but not yet written: RunModels writes it, makes it
    // durable and puts it in place together with the others finished by
    // then, before this report is written out, all from one thread (jobs
    // that each make files in one folder wait on each other far longer,
    // and files flushed each by itself cost more than one flush of the
    // file system). Should that fail, the report says so instead.
    struct PendingOutput {
        std::string target;
        std::vector<std::uint8_t> bytes;
        std::optional<platform::FileInfo> readAs;  // of the model it replaces in place
        // Writes bytes beside target; false with error, and warning for
        // what of the replaced file could not be kept.
        std::function<bool(const PendingOutput&, std::string& error, std::string& warning,
                           PreparedReplacement&)>
            prepare;
        PreparedReplacement replacement;
        // Once written (Write): whether it was, and the writer's words.
        bool written = false;
        bool writtenWell = false;
        std::string error;
        std::string lost;
        // Writes bytes beside target into replacement, and lets the bytes go.
        void Write();
    };
    std::unique_ptr<PendingOutput> pending;
    // The pending output could not be put in place: what went to standard
    // output (its result line) gives way to the problem.
    void FailPending(const std::string& why);
    // A warning about the pending output's file, said when it was written:
    // before the result line, as if said while the model was done. The
    // file is named after the model unless it is the model itself.
    void WarnPending(std::string_view what);

    struct Piece {
        bool toError;
        std::string text;
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    const ReportSettings* settings_;
    std::string shown_;
    // Held apart so that the files that only pass reports on need not
    // compile nlohmann's whole header.
    std::unique_ptr<Json> facts_;
    std::vector<Piece> pieces_;
};

// A message that concerns the run, not one model: "kvx: what".
void RunProblem(ToolStreams& streams, std::string_view what);

// Writes a report's pieces in order, and with --json-lines its document.
// False when standard output failed (reported once on standard error).
bool EmitReport(ToolStreams& streams, const ReportSettings& settings, const char* command,
                const ModelReport& report);

// The document every JSON output has: version, layout, command, status.
Json DocumentFor(const char* command, int exitStatus, Json models);

// Flushes standard output at the end of a run; on failure reports it and
// gives EXIT_TROUBLE, else status.
int FinishRun(ToolStreams& streams, int status);

}  // namespace kvx::tool
