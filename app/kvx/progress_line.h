// A single updating line on a terminal while a long search runs.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "sequence/sequence_tree.h"

namespace kvx::tool {

class ProgressLine {
public:
    using Duration = std::chrono::steady_clock::duration;
    // After this long a search gets a progress line.
    static constexpr Duration SHOW_AFTER = std::chrono::milliseconds(500);
    // A redraw at most this often: the terminal need not keep up with the search.
    static constexpr Duration REDRAW_EVERY = std::chrono::milliseconds(100);

    // Draws nothing at all unless enabled (standard error is a terminal and
    // --quiet was not given). label names the model.
    ProgressLine(std::ostream& err, bool enabled, std::string label);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // elapsed: time since the search of this model began.
    void Update(const SearchStats& stats, Duration elapsed);
    // Erases the line if one was drawn.
    void Clear();

private:
    std::ostream& err_;
    bool enabled_;
    std::string label_;
    bool shown_ = false;
    Duration lastDrawn_{};
};

}  // namespace kvx::tool
