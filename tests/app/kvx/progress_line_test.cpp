// The progress line: only after a while, only when enabled, erased at the end.
#include "app/kvx/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace kvx::tool {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLine, AppearsAfterHalfASecondAndIsErased) {
    SearchStats stats;
    stats.calls = 1234;
    stats.rememberedFailures = 56;
    std::ostringstream err;
    TerminalLine terminal(err);
    {
        ProgressLine line(terminal, true, "ship.kvx");
        line.Update(stats, milliseconds(499));
        EXPECT_EQ(err.str(), "");
        line.Update(stats, milliseconds(700));
        EXPECT_EQ(err.str(),
                  "\r\033[Kkvx: ship.kvx: 1234 sub-lists searched, 56 remembered failures, 0.7 s");
        // Redraws are spaced out; the next one comes a tenth of a second later.
        const std::string once = err.str();
        line.Update(stats, milliseconds(750));
        EXPECT_EQ(err.str(), once);
        stats.calls = 2000;
        line.Update(stats, milliseconds(2500));
    }
    // Leaving scope erases the line, once.
    EXPECT_EQ(err.str(),
              "\r\033[Kkvx: ship.kvx: 1234 sub-lists searched, 56 remembered failures, 0.7 s"
              "\r\033[Kkvx: ship.kvx: 2000 sub-lists searched, 56 remembered failures, 2.5 s"
              "\r\033[K");
}

// A Windows console without terminal mode: each redraw and the erasure
// write spaces over what the last drawing left, whatever its length.
TEST(ProgressLine, WithoutSequencesSpacesCoverTheLastDrawing) {
    std::ostringstream err;
    TerminalLine terminal(err, ErrorTerminal::Spaces);
    terminal.Draw("kvx: a.kvx: 10");
    terminal.Draw("kvx: a.kvx: 9");
    terminal.WriteAbove("kvx: b.kvx: done\n");
    terminal.Draw("kvx: a.kvx: 1");
    terminal.Erase();
    terminal.Erase();
    EXPECT_EQ(err.str(),
              "\rkvx: a.kvx: 10"
              "\r              \rkvx: a.kvx: 9"
              "\r             \rkvx: b.kvx: done\n"
              "\rkvx: a.kvx: 1"
              "\r             \r");
}

TEST(ProgressLine, NothingWhenDisabledOrShort) {
    SearchStats stats;
    std::ostringstream disabled;
    TerminalLine disabledTerminal(disabled);
    {
        ProgressLine line(disabledTerminal, false, "a.kvx");
        line.Update(stats, milliseconds(60000));
    }
    EXPECT_EQ(disabled.str(), "");
    std::ostringstream quick;
    TerminalLine quickTerminal(quick);
    {
        ProgressLine line(quickTerminal, true, "a.kvx");
        line.Update(stats, milliseconds(100));
        line.Clear();
    }
    EXPECT_EQ(quick.str(), "");
}

// While one report is written the line stays off: a job that redraws it
// meanwhile waits, so that standard output cannot land on its end.
TEST(TerminalLine, APauseErasesTheLineAndHoldsOffRedraws) {
    std::ostringstream err;
    TerminalLine terminal(err);
    terminal.Draw("kvx: a.kvx: 1 sub-lists searched");
    std::thread other;
    {
        TerminalLine::Pause paused(terminal);
        paused.Write("kvx: b.kvx: a problem\n");
        other = std::thread([&] { terminal.Draw("kvx: a.kvx: 2 sub-lists searched"); });
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_EQ(err.str(),
                  "\r\033[Kkvx: a.kvx: 1 sub-lists searched\r\033[Kkvx: b.kvx: a problem\n");
    }
    other.join();
    EXPECT_EQ(err.str(),
              "\r\033[Kkvx: a.kvx: 1 sub-lists searched\r\033[Kkvx: b.kvx: a problem\n"
              "\r\033[Kkvx: a.kvx: 2 sub-lists searched");
}

}  // namespace
}  // namespace kvx::tool
