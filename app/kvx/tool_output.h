// What every kvx subcommand shares about its output: the exit statuses,
// where text goes, and how problems and the JSON document are written.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace kvx::tool {

inline constexpr int EXIT_ALL_DONE = 0;
// Some model cannot be sequenced (sequence) or stores an invalid sequence (check).
inline constexpr int EXIT_MODEL_REFUSED = 1;
// Bad usage, or a file that cannot be read, is damaged or cannot be written.
inline constexpr int EXIT_TROUBLE = 2;

struct ToolOutput {
    std::ostream& out;  // results: the summary lines, or the JSON document
    std::ostream& err;  // problems, warnings and the progress line
    bool errIsTerminal = false;
    bool json = false;
    bool quiet = false;

    // "kvx: PATH: what", on err; shown also with --quiet.
    void Problem(std::string_view path, std::string_view what) const;
    // A warning on err, not shown with --quiet.
    void Warning(std::string_view path, std::string_view what) const;
    // One result line on out, unless --json or --quiet.
    void Result(std::string_view line) const;
    // The whole JSON document on out, when --json was given.
    void Document(const nlohmann::json& document) const;
};

// The worse of two exit statuses: trouble outranks a refused model.
inline int WorseStatus(int a, int b) { return a > b ? a : b; }

// What one model's run came to: its exit status and its JSON facts.
struct ModelReport {
    int status = EXIT_ALL_DONE;
    nlohmann::json facts;

    // Reports the problem on err and records it: status, state and error.
    ModelReport& Refuse(const ToolOutput& output, int exitStatus, const char* state,
                        const std::string& what);
};

}  // namespace kvx::tool
