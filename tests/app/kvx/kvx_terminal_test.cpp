// kvx at a terminal: the progress line of a long search is drawn only where
// a person can see it, and never left behind, not even when Ctrl-C or a
// termination signal ends the run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testkit/bench_models.h"
#include "testkit/child_process.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"
#include "testkit/terminal_run.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Triangles that take the search about a second to find that there is no
// sequence (three elements cut one another's planes in turn): long enough
// for the progress line, which waits half a second. The slowest of 50,000
// such soups for the search with its failure rules.
writer::Model SlowModel() { return bench::TriangleSoup(84, 2500, 120, 33633); }

constexpr const char* ERASE = "\r\033\\[K";

// The screen with every progress line that was erased taken out, and the
// erasing too: what a person sees once the run is over.
std::string WhatStays(const std::string& screen) {
    const std::regex drawnThenErased(std::string(ERASE) +
                                     "kvx: [^\r\n\033]*: [0-9]+ sub-lists searched, [0-9]+ "
                                     "remembered failures, [0-9]+\\.[0-9] s(?=" +
                                     ERASE + ")");
    return std::regex_replace(std::regex_replace(screen, drawnThenErased, ""), std::regex(ERASE),
                              "");
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shortest search of a run, from its summary lines; -1 when none says.
long ShortestSearchMilliseconds(const std::string& screen) {
    static const std::regex summary("([0-9]+) ms -> ");
    long shortest = -1;
    for (std::sregex_iterator it(screen.begin(), screen.end(), summary), end; it != end; ++it) {
        const long ms = std::stol((*it)[1]);
        if (shortest < 0 || ms < shortest) shortest = ms;
    }
    return shortest;
}

// A machine that searches the model in under 0.6 s cannot show the line.
constexpr long LONG_ENOUGH_MS = 600;

// A fresh folder per test, removed afterwards.
class KvxAtATerminal : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::MakeScratchFolder("kvx-terminal-"); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    TerminalRan Run(const std::vector<std::string>& args, const TerminalSetup& setup) {
        return RunOnTerminal(dir_, KVX_BINARY, args, setup);
    }
    void Write(const std::string& name, const writer::Model& model) {
        ASSERT_TRUE(writer::WriteFile((dir_ / name).string(), writer::Encode(model)));
    }
    fs::path At(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
};

TEST_F(KvxAtATerminal, TheProgressLineShowsOnlyWhereItCanAndIsErased) {
    Write("SLOW.KVX", SlowModel());
    const std::string errorFile = At("err").string();
    const struct {
        const char* what;
        std::vector<std::string> extra;
        std::string term;
        bool errorToFile;
        bool drawn;
    } cases[] = {
        // First: it shows that the search is long enough for a line to show at all.
        {"a terminal", {}, "TERM=xterm", false, true},
        {"TERM=dumb", {}, "TERM=dumb", false, false},
        {"--no-progress", {"--no-progress"}, "TERM=xterm", false, false},
        {"--quiet", {"-q"}, "TERM=xterm", false, false},
        {"standard error not a terminal", {}, "TERM=xterm", true, false},
    };
    // The summary line (not with -q) and the reason, and nothing else.
    const std::regex said(
        "(SLOW\\.KVX: 84 elements, no sequence, [^\r\n\033]* -> nothing written\r?\n)?"
        "kvx: SLOW\\.KVX: cannot be sequenced: these 3 elements cannot be ordered: 20 \\(cut by "
        "the plane of 76\\), 74 \\(cut by the plane of 20\\), 76 \\(cut by the plane of "
        "74\\)\r?\n");
    for (const auto& c : cases) {
        std::vector<std::string> args{"sequence", "SLOW.KVX", "-d", "out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        TerminalSetup setup;
        setup.environment = {c.term};
        if (c.errorToFile) setup.errorFile = errorFile;
        const TerminalRan ran = Run(args, setup);
        EXPECT_EQ(ran.status, 1) << c.what << ": " << ran.screen;
        const long ms = ShortestSearchMilliseconds(ran.screen);
        if (ms >= 0 && ms < LONG_ENOUGH_MS) {
            GTEST_SKIP() << "the search took only " << ms << " ms here: too quick for the line";
        }
        const std::string err = c.errorToFile ? ReadText(errorFile) : ran.screen;
        const bool drawn = err.find("sub-lists searched") != std::string::npos;
        EXPECT_EQ(drawn, c.drawn) << c.what << ": " << err;
        if (!c.drawn) {
            EXPECT_EQ(ran.screen.find('\033'), std::string::npos) << c.what << ": " << ran.screen;
        }
        EXPECT_TRUE(std::regex_match(WhatStays(err), said)) << c.what << ": " << err;
        if (c.errorToFile) {
            EXPECT_TRUE(
                std::regex_match(ran.screen, std::regex("SLOW\\.KVX: 84 elements, [^\033]*")))
                << c.what << ": " << ran.screen;
        }
    }
}

TEST_F(KvxAtATerminal, ASignalThatEndsTheRunErasesTheLine) {
    for (const char* name : {"S1.KVX", "S2.KVX", "S3.KVX"}) Write(name, SlowModel());
    for (const int signal : {SIGINT, SIGTERM}) {
        TerminalSetup setup;
        setup.environment = {"TERM=xterm"};
        setup.signal = signal;
        setup.signalWhen = "sub-lists searched";
        const TerminalRan ran =
            Run({"sequence", "S1.KVX", "S2.KVX", "S3.KVX", "-d", "out", "-j", "1"}, setup);
        if (!ran.signalSent && ran.status == 1) {
            const long ms = ShortestSearchMilliseconds(ran.screen);
            if (ms >= 0 && ms < LONG_ENOUGH_MS) {
                GTEST_SKIP() << "the search took only " << ms << " ms here: too quick for the line";
            }
        }
        ASSERT_TRUE(ran.signalSent) << signal << ": no progress line was drawn: " << ran.screen;
        EXPECT_EQ(ran.endedBy, signal) << ran.screen;
        // The line drawn when the signal came is gone, and nothing is left after it.
        EXPECT_EQ(WhatStays(ran.screen).find("sub-lists searched"), std::string::npos)
            << signal << ": " << ran.screen;
        EXPECT_TRUE(std::regex_search(ran.screen, std::regex(std::string(ERASE) + "$")))
            << signal << ": " << ran.screen;
        EXPECT_FALSE(fs::exists(At("out/S3.KVX"))) << signal;
    }
}

// A model is bytes that are no text, some of which a terminal takes as
// commands: -o - refuses a terminal unless --force, with the reason, and
// writes nothing. A page is text, and goes there.
TEST_F(KvxAtATerminal, AModelIsNotWrittenToATerminalUnlessForced) {
    writer::Model cube = writer::Cube();
    cube.texture = "TERMINALTEX";
    Write("CUBE.KVX", cube);
    const struct {
        std::vector<std::string> args;
        int status;
        bool modelShown;
        const char* said;
    } cases[] = {
        {{"sequence", "CUBE.KVX", "-o", "-"},
         2,
         false,
         "kvx: -o -: standard output is a terminal, and a model is binary; redirect it to a file "
         "or a pipe, or give --force to write it there anyway\r\n"},
        {{"sequence", "CUBE.KVX", "-o", "-", "-q"}, 2, false, "standard output is a terminal"},
        {{"sequence", "CUBE.KVX", "-o", "-", "--force"}, 0, true, "TERMINALTEX"},
        {{"view", "CUBE.KVX", "-o", "-"}, 0, false, "<!DOCTYPE html>"},
    };
    for (const auto& c : cases) {
        const TerminalRan ran = Run(c.args, {});
        const std::string what = c.args.back();
        EXPECT_EQ(ran.status, c.status) << what << ": " << ran.screen;
        EXPECT_NE(ran.screen.find(c.said), std::string::npos) << what << ": " << ran.screen;
        EXPECT_EQ(ran.screen.find("TERMINALTEX") != std::string::npos, c.modelShown)
            << what << ": " << ran.screen;
    }
}

// Nor is one read from a terminal: "-" there would wait, silently, for bytes
// that no one types. Refused at once, before any model given beside it.
TEST_F(KvxAtATerminal, AModelIsNotReadFromATerminal) {
    Write("CUBE.KVX", writer::Cube());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"info", "-"}, {"check", "CUBE.KVX", "-"}}) {
        const TerminalRan ran = Run(args, {});
        EXPECT_EQ(ran.status, 2) << args[0] << ": " << ran.screen;
        EXPECT_EQ(ran.screen,
                  "kvx: -: standard input is a terminal, and a model is binary; redirect a model "
                  "to it (< MODEL.KVX) or pipe one in, or name the model's file\r\n")
            << args[0];
    }
}

}  // namespace
}  // namespace kvx
