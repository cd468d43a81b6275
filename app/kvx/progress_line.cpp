#include "app/kvx/progress_line.h"

#include <iomanip>

namespace kvx::tool {

namespace {
// Back to the start of the line and erase it.
constexpr const char* ERASE_LINE = "\r\033[K";
}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::string label)
    : err_(err), enabled_(enabled), label_(std::move(label)) {}

void ProgressLine::Update(const SearchStats& stats, Duration elapsed) {
    if (!enabled_ || elapsed < SHOW_AFTER) return;
    if (shown_ && elapsed - lastDrawn_ < REDRAW_EVERY) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    err_ << ERASE_LINE << "kvx: " << label_ << ": " << stats.calls << " sub-lists searched, "
         << stats.rememberedFailures << " remembered failures, " << std::fixed
         << std::setprecision(1) << seconds << " s" << std::defaultfloat << std::setprecision(6);
    err_.flush();
    shown_ = true;
    lastDrawn_ = elapsed;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    err_ << ERASE_LINE;
    err_.flush();
    shown_ = false;
}

}  // namespace kvx::tool
