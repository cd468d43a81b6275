#include "app/kvx/progress_line.h"

#include <iomanip>
#include <sstream>

#include "app/kvx/standard_streams.h"

namespace kvx::tool {

void TerminalLine::EraseDrawn() {
    if (spaces_) {
        // Bytes, not columns: a UTF-8 name is covered, with room to spare.
        err_ << '\r' << std::string(drawnBytes_, ' ') << '\r';
    } else {
        err_ << ERASE_LINE;
    }
    drawn_ = false;
    drawnBytes_ = 0;
    SetLineShown(false);
}

void TerminalLine::Draw(std::string_view text) {
    const std::lock_guard<std::mutex> hold(lock_);
    // Marked shown before any of it goes out, and never unmarked on the way
    // from one drawing to the next: an ending signal from now on erases it.
    SetLineShown(true);
    if (!spaces_) {
        err_ << ERASE_LINE;
    } else if (drawn_) {
        err_ << '\r' << std::string(drawnBytes_, ' ') << '\r';
    } else {
        err_ << '\r';
    }
    err_ << text;
    err_.flush();
    drawn_ = true;
    drawnBytes_ = text.size();
}

void TerminalLine::EraseHeld() {
    if (!drawn_) return;
    EraseDrawn();
    err_.flush();
}

void TerminalLine::Erase() {
    const std::lock_guard<std::mutex> hold(lock_);
    EraseHeld();
}

void TerminalLine::WriteAbove(std::string_view text) { Pause(*this).Write(text); }

TerminalLine::Pause::Pause(TerminalLine& line) : line_(line), hold_(line.lock_) {
    line_.EraseHeld();
}

void TerminalLine::Pause::Write(std::string_view text) {
    line_.err_ << text;
    line_.err_.flush();
}

ProgressLine::ProgressLine(TerminalLine& terminal, bool enabled, std::string label)
    : terminal_(terminal), enabled_(enabled), label_(std::move(label)) {}

void ProgressLine::Update(const SearchStats& stats, Duration elapsed) {
    if (!enabled_ || elapsed < SHOW_AFTER) return;
    if (shown_ && elapsed - lastDrawn_ < REDRAW_EVERY) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::ostringstream text;
    text << "kvx: " << label_ << ": " << stats.calls << " sub-lists searched, "
         << stats.rememberedFailures << " remembered failures, " << std::fixed
         << std::setprecision(1) << seconds << " s";
    terminal_.Draw(text.str());
    shown_ = true;
    lastDrawn_ = elapsed;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    terminal_.Erase();
    shown_ = false;
}

}  // namespace kvx::tool
