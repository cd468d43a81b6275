// A single updating line on a terminal while a long search runs.
#pragma once

#include <kvx/sequence/sequence_tree.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "app/kvx/standard_streams.h"

namespace kvx::tool {

// Back to the start of the line and erase it.
inline constexpr const char* ERASE_LINE = "\r\033[K";
// The same on a console without cursor sequences, for an interrupt, when
// the width drawn is not at hand: spaces over the 79 columns of a console.
inline constexpr const char* ERASE_LINE_WITH_SPACES =
    "\r                                                                               \r";

// Standard error as the jobs of a run share it: the progress line at its
// foot, and whole messages written above it.
class TerminalLine {
public:
    explicit TerminalLine(std::ostream& err, ErrorTerminal kind = ErrorTerminal::Sequences)
        : err_(err), spaces_(kind == ErrorTerminal::Spaces) {}
    // Replaces the line with text (no newline).
    void Draw(std::string_view text);
    // Erases the line if one is drawn.
    void Erase();
    // Writes text (whole lines) with the line erased first; the next
    // update draws it again.
    void WriteAbove(std::string_view text);

    // The line erased and kept off while one report is written: standard
    // output, often the same terminal, must not land on the end of a line
    // another job draws meanwhile.
    class Pause {
    public:
        explicit Pause(TerminalLine& line);
        // Whole lines for standard error.
        void Write(std::string_view text);

    private:
        TerminalLine& line_;
        std::lock_guard<std::mutex> hold_;
    };

private:
    // Erases what is drawn; the lock is held.
    void EraseDrawn();
    // Erases what is drawn, if anything, and flushes; the lock is held.
    void EraseHeld();

    std::mutex lock_;
    std::ostream& err_;
    bool spaces_;  // erase by overwriting with spaces, not with a sequence
    bool drawn_ = false;
    std::size_t drawnBytes_ = 0;  // what spaces must cover
};

// One model's progress on the shared line.
class ProgressLine {
public:
    using Duration = std::chrono::steady_clock::duration;
    // After this long a search gets a progress line.
    static constexpr Duration SHOW_AFTER = std::chrono::milliseconds(500);
    // A redraw at most this often: the terminal need not keep up with the search.
    static constexpr Duration REDRAW_EVERY = std::chrono::milliseconds(100);

    // Draws nothing at all unless enabled (standard error is a terminal, not
    // TERM=dumb, and neither --quiet nor --no-progress). label names the model.
    ProgressLine(TerminalLine& terminal, bool enabled, std::string label);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // elapsed: time since the search of this model began.
    void Update(const SearchStats& stats, Duration elapsed);
    // Erases the line if this model drew it.
    void Clear();

private:
    TerminalLine& terminal_;
    bool enabled_;
    std::string label_;
    bool shown_ = false;
    Duration lastDrawn_{};
};

}  // namespace kvx::tool
