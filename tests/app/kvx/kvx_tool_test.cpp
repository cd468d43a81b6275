// The kvx binary end to end: usage and exit statuses, the files it writes
// (the same bytes as kvxseq's OUTPUT.KVX), the reason a model cannot be
// sequenced, the check of stored sequences, the JSON documents and the
// time limit.
#include <gtest/gtest.h>
#include <kvx/model/kvx_records.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/bench_models.h"
#include "testkit/kvx_run.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using writer::Bytes;

// kvxseq on a copy of bytes named M.KVX in a folder of its own: the bytes
// of its OUTPUT.KVX, or none when it wrote none.
class KvxBesideKvxseq : public KvxTool {
protected:
    // The folder is wiped and made anew on each call, so an OUTPUT.KVX or a captured .io/out from
    // an earlier model cannot pass for this one's. kvxseq gets the file name on standard input, as
    // if typed. The status is expected to be 0 even for a damaged model, which leaves the presence
    // of OUTPUT.KVX as the sign of success. The checks are EXPECT and not ASSERT because an ASSERT
    // cannot stand in a function that returns a value.
    std::optional<Bytes> Kvxseq(const Bytes& model) {
        const fs::path folder = dir_ / "kvxseq";
        fs::remove_all(folder);
        fs::create_directories(folder);
        EXPECT_TRUE(writer::WriteFile((folder / "M.KVX").string(), model));
        const Ran ran = RunIn(folder, KVXSEQ_BINARY, {}, Input("M.KVX\n"));
        EXPECT_EQ(ran.status, 0);
        if (!fs::exists(folder / "OUTPUT.KVX")) return std::nullopt;
        return ReadBytes(folder / "OUTPUT.KVX");
    }
};

// ---- generated models ----------------------------------------------------

using bench::BlockedCrossings;

// Parallel planes at distances 0, 1, 2 and so on. The elements have no corners, so no plane can
// cut another element and the count alone decides whether the model can be sequenced.
writer::Model PlaneOnlyElements(int count) {
    writer::Model m;
    m.texture = "PLANES";
    for (int k = 0; k < count; ++k) m.AddStoredPlane(0, 0, 1, k);
    return m;
}

// The six faces of the cube are elements 0 to 5 and the stored plane becomes element 6. Its normal
// (0, 3, 4) has length 5, so a tool that scaled normals to unit length would show (0, 0.6, 0.8)
// and fail the info test.
writer::Model CubeWithStoredPlane() {
    writer::Model m = writer::Cube();
    m.AddStoredPlane(0, 3, 4, -7);
    return m;
}

// Finds the link table from the three counts in the file's own header, so it works for a model of
// whatever size. The bytes are indexed without a length check: pass a whole encoded file, not a
// cut one.
std::size_t LinksOffset(const Bytes& file) {
    return LayoutFor(ReadU16(&file[INSERT_COUNT_OFFSET]), ReadU16(&file[NODE_COUNT_OFFSET]),
                     ReadU16(&file[ELEMENT_COUNT_OFFSET]))
        .links;
}
// The root record stands directly before the links, so its place is found by stepping back from
// them. The tests read and write the root element as the single byte at this offset.
std::size_t RootOffset(const Bytes& file) { return LinksOffset(file) - ROOT_RECORD_SIZE; }

// Gives an empty list when KVX_SAMPLES is not set, so a caller that needs samples has to check the
// size itself. The extension is compared with case, so a file ending in .kvx is passed over.
std::vector<fs::path> Samples() {
    std::vector<fs::path> samples;
    const char* folder = std::getenv("KVX_SAMPLES");
    if (folder == nullptr) return samples;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".KVX") samples.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting makes the models run in the same order on each
    // machine.
    std::sort(samples.begin(), samples.end());
    return samples;
}

// ---- the tests -----------------------------------------------------------

TEST_F(KvxTool, BadUsageIsNamedInPlainWords) {
    // The model is a good one, so a refusal below comes from the arguments and not from the file.
    // The folder serves the cases that name one as output, and it must still be empty at the end.
    Write("CUBE.KVX", writer::Cube());
    fs::create_directories(At("folder"));
    const std::string commands = "Run 'kvx help' for the list of commands.\n";
    const std::string sequence = "Run 'kvx help sequence' for the usage.\n";
    const std::string info = "Run 'kvx help info' for the usage.\n";
    // The whole of standard error is compared, so the hint line has to name the right help page
    // too. A near miss such as 'infoo' earns a suggestion while 'frobnicate' gets none. A value
    // out of range is reported under the option as typed (-j), but a missing value under its long
    // name (--jobs).
    const struct {
        std::vector<std::string> args;
        std::string err;  // the whole of standard error
    } cases[] = {
        {{}, "kvx: no subcommand given\n" + commands},
        {{"frobnicate", "CUBE.KVX"}, "kvx: 'frobnicate' is not a kvx command\n" + commands},
        {{"infoo", "CUBE.KVX"},
         "kvx: 'infoo' is not a kvx command; did you mean 'info'?\n" + commands},
        {{"help", "sequense"},
         "kvx: 'sequense' is not a kvx command; did you mean 'sequence'?\n" + commands},
        {{"--verbose"}, "kvx: unknown option '--verbose' before the subcommand\n" + commands},
        {{"help", "info", "check"}, "kvx: help: expected one subcommand, got 2\n" + commands},
        {{"info"}, "kvx: no model given\n" + info},
        {{"info", "--colour", "CUBE.KVX"}, "kvx: unknown option '--colour' for info\n" + info},
        {{"info", "--jsn", "CUBE.KVX"},
         "kvx: unknown option '--jsn' for info; did you mean '--json'?\n" + info},
        {{"info", "-x", "CUBE.KVX"}, "kvx: unknown option '-x' for info\n" + info},
        {{"info", "--json=yes", "CUBE.KVX"}, "kvx: --json: takes no value, got 'yes'\n" + info},
        {{"info", "--json", "--json-lines", "CUBE.KVX"},
         "kvx: --json and --json-lines: choose one\n" + info},
        {{"info", "-j", "0", "CUBE.KVX"},
         "kvx: -j: expected a number of jobs from 1 to 1024, got '0'\n" + info},
        {{"info", "CUBE.KVX", "-j"}, "kvx: --jobs: expected N after it\n" + info},
        {{"info", "-", "-"}, "kvx: '-' given twice: standard input holds one model\n" + info},
        {{"info", ""}, "kvx: an empty model name names no file\n" + info},
        {{"sequence", "CUBE.KVX"},
         "kvx: sequence: where to write? give one of -o, -d and --in-place\n" + sequence},
        {{"sequence", "CUBE.KVX", "CUBE.KVX", "-o", "x.kvx"},
         "kvx: -o names one output file, and 2 models were given; use -d FOLDER for many\n" +
             sequence},
        {{"sequence", "CUBE.KVX", "-o", "x.kvx", "--in-place"},
         "kvx: sequence: -o, -d and --in-place exclude each other\n" + sequence},
        {{"sequence", "CUBE.KVX", "-o", ""},
         "kvx: -o: expected a file name, or - for standard output, got ''\n" + sequence},
        {{"sequence", "CUBE.KVX", "-d", ""},
         "kvx: -d: expected a folder name, got ''\n" + sequence},
        {{"sequence", "CUBE.KVX", "-o", "folder"},
         "kvx: -o: 'folder' is a folder; use -d folder to write into it\n" + sequence},
        {{"sequence", "CUBE.KVX", "-o", "-", "--json"},
         "kvx: -o - writes the model to standard output: --json cannot share it\n" + sequence},
        {{"sequence", "CUBE.KVX", "-o", "-", "--json-lines"},
         "kvx: -o - writes the model to standard output: --json-lines cannot share it\n" +
             sequence},
        {{"sequence", "-", "-d", "folder"},
         "kvx: -d: the model on standard input has no file name; use -o FILE\n" + sequence},
        {{"sequence", "-", "--in-place"},
         "kvx: --in-place: standard input cannot be replaced; use -o FILE or -o -\n" + sequence},
    };
    for (const auto& c : cases) {
        const Ran ran = Kvx(c.args);
        std::string what;
        // Quotes around each argument keep an empty one visible: {"info", ""} is printed as 'info'
        // ''.
        for (const std::string& a : c.args) what += "'" + a + "' ";
        EXPECT_EQ(ran.status, 2) << what;
        EXPECT_EQ(ran.err, c.err) << what;
        EXPECT_EQ(ran.out, "") << what;
    }
    // Seconds must be a positive finite number; CLI11's range text is gone.
    for (const char* seconds : {"0", "-1", "abc", "nan", "inf", "1e999", "", "2s"}) {
        // Model and folder are fine here, so the seconds are the one thing to refuse. "1e999" is
        // too large for a double, and "2s" starts with a good number but has a letter after it;
        // both must be quoted back as typed.
        const Ran ran = Kvx({"sequence", "CUBE.KVX", "-d", "out", "--time-limit", seconds});
        EXPECT_EQ(ran.status, 2) << seconds;
        EXPECT_EQ(ran.err, std::string("kvx: --time-limit: expected a positive number of seconds, "
                                       "got '") +
                               seconds + "'\n" + sequence)
            << seconds;
    }
    // A limit the search's clock cannot count would be no limit: refused
    // in every subcommand that searches, while a nanosecond is counted.
    std::vector<std::pair<const char*, const char*>> searching = {{"sequence", "x.kvx"},
                                                                  {"view", "x.html"}};
    // render takes a time limit only in a build that has pictures; in other builds it would be
    // refused for a different reason and the message below would not match.
    if (KVX_WITH_RENDER) searching.emplace_back("render", "x.png");
    for (const auto& [command, output] : searching) {
        // These are above zero, so they pass the test for a positive number: 1e-10 s is a tenth of
        // a nanosecond, 0.9e-9 s is nine tenths, and 4e-320 is so small that a double holds it
        // only with reduced precision.
        for (const char* seconds : {"1e-10", "4e-320", "0.9e-9"}) {
            const Ran ran = Kvx({command, "CUBE.KVX", "-o", output, "--time-limit", seconds});
            EXPECT_EQ(ran.status, 2) << command << " " << seconds;
            // Only the first line is compared, because the hint after it names the subcommand and
            // so differs from one command to the next.
            EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')),
                      std::string("kvx: --time-limit: a limit shorter than a nanosecond, the "
                                  "shortest time the search counts, got '") +
                          seconds + "'")
                << command << " " << seconds;
        }
    }
    // 1e-9 s is one nanosecond, the smallest limit accepted. Giving up also exits with 2, as
    // TimeLimitGivesUpAndGoesOn expects, so this check relies on the cube being finished without
    // the limit ending its search.
    EXPECT_NE(Kvx({"sequence", "CUBE.KVX", "-d", "out", "--time-limit", "1e-9"}).status, 2);
    // The run above was accepted and may have made the folder. It has to go before the checks
    // below, which take the presence of out as proof that a refused command wrote something.
    fs::remove_all(At("out"));
    // A usage error writes nothing.
    EXPECT_FALSE(fs::exists(At("x.html")));
    EXPECT_FALSE(fs::exists(At("x.png")));
    EXPECT_FALSE(fs::exists(At("x.kvx")));
    EXPECT_FALSE(fs::exists(At("out")));
    EXPECT_TRUE(fs::is_empty(At("folder")));
}

TEST_F(KvxTool, HelpAndVersion) {
    const Ran version = Kvx({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is matched by its shape, three numbers with dots between them, so a new release
    // does not break the test.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kvx [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    EXPECT_EQ(Kvx({"-V"}).out, version.out);

    const Ran tool = Kvx({"--help"});
    EXPECT_EQ(tool.status, 0);
    // The ways to ask for the general help are compared with the text of --help rather than with a
    // copy of it, so rewording the help needs no change here unless it drops one of the phrases
    // looked for below.
    EXPECT_EQ(Kvx({"help"}).out, tool.out);
    EXPECT_EQ(Kvx({"help", "help"}).out, tool.out);
    EXPECT_EQ(Kvx({"-h"}).out, tool.out);
    for (const char* expected : {"Usage: kvx SUBCOMMAND", "sequence", "check", "info", "render",
                                 "Exit status:", "kvx help SUBCOMMAND"}) {
        EXPECT_NE(tool.out.find(expected), std::string::npos) << expected << "\n" << tool.out;
    }
    // Each subcommand's help offers only what it does: no progress line or
    // details where there are none, the MODEL words and exit statuses that fit.
    const struct {
        // expected holds phrases the help must contain and absent those it must not. Where a
        // phrase includes line breaks, it also fixes the layout around it: "Exit status:\n  0  "
        // asks for the status 0 line directly under its heading.
        const char* command;
        std::vector<const char*> expected;
        std::vector<const char*> absent;
    } commands[] = {
        {"sequence",
         {"Usage: kvx sequence [OPTION]... MODEL... (-o FILE | -d FOLDER | --in-place)\n",
          "--time-limit SECONDS", "(default: no limit)", "-j, --jobs N", "--force", "Examples:\n",
          "  kvx sequence ", "Exit status:\n  0  ", "\n  1  some model cannot be sequenced\n",
          "-v, --verbose", "--no-progress", "Each MODEL is", "search that gave up"},
         {}},
        {"check",
         {"Usage: kvx check [OPTION]... MODEL...\n", "--json-lines", "-q, --quiet"},
         {"--no-progress", "--verbose", "search that gave up", "cannot be written"}},
        {"info",
         {"Usage: kvx info [OPTION]... MODEL...\n", "-j, --jobs N", "Each MODEL is"},
         {"--no-progress", "--verbose", "search that gave up"}},
        {"export",
         {"Usage: kvx export [OPTION]... MODEL -o FILE\n",
          "MODEL is a KVX file, a folder that holds one,", "is damaged or cannot be written"},
         {"--no-progress", "--jobs", "search that gave up", "Each MODEL"}},
        {"view",
         {"Usage: kvx view [OPTION]... MODEL -o FILE\n", "--no-progress", "search that gave up",
          "  kvx view HOUSE.KVX --sequence"},
         {"--verbose", "--jobs", "Each MODEL"}},
#if KVX_WITH_RENDER
        // One model, and the size in pixels with its default.
        {"render",
         {"Usage: kvx render [OPTION]... MODEL -o FILE\n", "--size WxH", "picture size in pixels",
          "(default: 800x600)", "(default: 35)", "--no-progress"},
         {"MODEL...", "--verbose", "Each MODEL"}},
#else
        {"render", {"Usage: kvx render MODEL -o FILE\n", "built without pictures"}, {}},
#endif
    };
    for (const auto& c : commands) {
        const Ran help = Kvx({"help", c.command});
        EXPECT_EQ(help.status, 0) << c.command;
        EXPECT_EQ(Kvx({c.command, "--help"}).out, help.out) << c.command;
        // MISSING.KVX does not exist, so this shows that -h wins before the model is looked at:
        // the result must be the same help text and not a complaint about the file.
        EXPECT_EQ(Kvx({c.command, "MISSING.KVX", "-h"}).out, help.out) << c.command;
        for (const char* expected : c.expected) {
            EXPECT_NE(help.out.find(expected), std::string::npos) << expected << "\n" << help.out;
        }
        for (const char* absent : c.absent) {
            EXPECT_EQ(help.out.find(absent), std::string::npos) << absent << "\n" << help.out;
        }
        // Fits a terminal of 80 columns.
        std::istringstream lines(help.out);
        // size() counts bytes, which equals columns as long as the help is plain ASCII. A
        // character of several bytes would count more than once here.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << line;
    }
#if !KVX_WITH_RENDER
    const Ran render = Kvx({"render", "M.KVX", "-o", "M.png"});
    EXPECT_EQ(render.status, 2);
    // M.KVX is not written in this test, and an unreadable model also exits with 2. The message is
    // what shows that the missing picture support was the reason.
    EXPECT_NE(render.err.find("this kvx was built without pictures"), std::string::npos)
        << render.err;
#endif
}

TEST_F(KvxBesideKvxseq, SequenceWritesTheBytesKvxseqWrites) {
    std::vector<std::pair<std::string, Bytes>> models;
    for (const fs::path& sample : Samples()) {
        models.emplace_back(sample.filename().string(), ReadBytes(sample));
    }
    // Without this check an unset KVX_SAMPLES would leave just the generated models, and the
    // comparison on real files would be skipped unnoticed.
    ASSERT_GE(models.size(), 5U) << "KVX_SAMPLES must name the bundled samples";
    models.emplace_back("empty", writer::Encode(writer::Model{}));
    models.emplace_back("stored plane", writer::Encode(CubeWithStoredPlane()));
    models.emplace_back("separated", writer::Encode(writer::SeparatedInShell(8)));
    models.emplace_back("blocked", writer::Encode(BlockedCrossings(0)));
    int written = 0;
    for (const auto& [name, bytes] : models) {
        Write("in/M.KVX", bytes);
        // The models all go through the same name, M.KVX. Without clearing the folder, the output
        // of the model before could be read as this one's, or make a correctly refused model look
        // written.
        fs::remove_all(At("out"));
        fs::create_directories(At("out"));
        // kvxseq decides which branch applies: if it wrote a file, kvx must write the same bytes;
        // if it wrote none, kvx must exit with 1 and leave no file.
        const std::optional<Bytes> expected = Kvxseq(bytes);
        const Ran ran = Kvx({"sequence", "in/M.KVX", "-d", "out"});
        if (expected) {
            EXPECT_EQ(ran.status, 0) << name << ran.err;
            EXPECT_EQ(ReadBytes(At("out/M.KVX")), *expected) << name;
            ++written;
        } else {
            EXPECT_EQ(ran.status, 1) << name << ran.err;
            EXPECT_FALSE(fs::exists(At("out/M.KVX"))) << name;
        }
    }
    // Guards against an empty success. If kvxseq and kvx both refused whatever they were given,
    // the loop would pass through its second branch alone and compare no bytes at all.
    EXPECT_GE(written, 6);
    // A model without elements gets no root element.
    Write("empty.kvx", writer::Model{});
    ASSERT_EQ(Kvx({"sequence", "empty.kvx", "--in-place"}).status, 0);
    const Bytes empty = ReadBytes(At("empty.kvx"));
    // The root byte must hold the mark for none. A 0 here would name element 0, which an empty
    // model does not have.
    EXPECT_EQ(empty[RootOffset(empty)], NO_LINK);
}

TEST_F(KvxTool, OutputModesAndTheSummaryLine) {
    Write("a/SHIP.KVX", writer::Ship());
    Write("b/SHIP.KVX", writer::Ship());
    Write("HOUSE.KVX", writer::House());
    Write("CUBE.KVX", writer::Cube());
    // The folder is made when it is not there yet.
    const Ran toFolder = Kvx({"sequence", "a/SHIP.KVX", "HOUSE.KVX", "-d", "out"});
    EXPECT_EQ(toFolder.status, 0) << toFolder.err;
    EXPECT_EQ(toFolder.err, "");
    // The pattern must match the whole of standard output, so the lines come in the order of the
    // arguments with nothing between them. Attempts and times may vary; element counts and output
    // paths may not.
    const std::regex summary(
        "a/SHIP.KVX: 16 elements, depth [0-9]+, [0-9]+ attempts, [0-9]+ sub-lists remembered, "
        "[0-9]+ ms -> out/SHIP.KVX\n"
        "HOUSE.KVX: 14 elements, depth [0-9]+, .* -> out/HOUSE.KVX\n");
    EXPECT_TRUE(std::regex_match(toFolder.out, summary)) << toFolder.out;
    // These bytes are the reference for the other two output modes: -o and --in-place must give
    // the same file as -d.
    const Bytes ship = ReadBytes(At("out/SHIP.KVX"));
    // One is one: the two planes cut each other, found in the first sub-list.
    Write("CROSS.KVX", writer::CrossingPair());
    const Ran cross = Kvx({"sequence", "CROSS.KVX", "-d", "out"});
    EXPECT_EQ(cross.status, 1) << cross.err;
    EXPECT_TRUE(std::regex_match(cross.out, std::regex("CROSS.KVX: 2 elements, no sequence, 0 "
                                                       "attempts, 1 sub-list remembered, [0-9]+ "
                                                       "ms -> nothing written\n")))
        << cross.out;

    const Ran toFile = Kvx({"sequence", "a/SHIP.KVX", "-o", "a/sequenced.kvx", "--quiet"});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadBytes(At("a/sequenced.kvx")), ship);

    // This run comes last of the three because it replaces a/SHIP.KVX, which the runs before it
    // read as their unsequenced input.
    ASSERT_EQ(Kvx({"sequence", "a/SHIP.KVX", "--in-place"}).status, 0);
    EXPECT_EQ(ReadBytes(At("a/SHIP.KVX")), ship);

    // A folder that cannot be made: a file stands where its parent should be.
    const Ran noFolder = Kvx({"sequence", "HOUSE.KVX", "-d", "CUBE.KVX/sub"});
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.err,
              "kvx: HOUSE.KVX: cannot make the folder CUBE.KVX/sub: Not a directory\n");
}

TEST_F(KvxBesideKvxseq, OneBadModelDoesNotStopTheOthers) {
    Write("CUBE.KVX", writer::Cube());
    Bytes cut = writer::Encode(writer::House());
    // The header stays whole and still promises the full counts, but the file now ends three bytes
    // before the end of its data.
    cut.resize(cut.size() - 3);
    Write("CUT.KVX", cut);
    Write("CROSS.KVX", writer::CrossingPair());
    fs::create_directories(At("out"));
    // The loader's words, as kvxseq prints them.
    const std::optional<Bytes> none = Kvxseq(cut);
    EXPECT_FALSE(none);
    const std::string kvxseqSays = ReadText(At("kvxseq/.io/out"));
    const std::string invalid = "Invalid KVX file: ";
    const std::size_t at = kvxseqSays.find(invalid);
    ASSERT_NE(at, std::string::npos) << kvxseqSays;
    // kvx says its own words around the loader's detail, which is kvxseq's to the byte.
    const std::size_t from = at + invalid.size();
    const std::string damage = kvxseqSays.substr(from, kvxseqSays.find('\n', from) - from);

    // The good model stands last in each list, after a missing, a damaged and an unsequenceable
    // one, so its line shows that the run went on past the three before it.
    const struct {
        std::vector<std::string> args;
        bool onOut;        // where the good model's line goes
        const char* cube;  // the good model's line
    } commands[] = {
        {{"sequence", "NONE.KVX", "CUT.KVX", "CROSS.KVX", "CUBE.KVX", "-d", "out"},
         true,
         "CUBE.KVX: 6 elements, depth 6"},
        {{"info", "NONE.KVX", "CUT.KVX", "CROSS.KVX", "CUBE.KVX"},
         true,
         "CUBE.KVX\n- KVX INFORMATION -"},
        // As the sample maker leaves it, the cube stores no valid sequence.
        {{"check", "NONE.KVX", "CUT.KVX", "CROSS.KVX", "CUBE.KVX"},
         false,
         "kvx: CUBE.KVX: invalid sequence: "},
    };
    for (const auto& c : commands) {
        const Ran ran = Kvx(c.args);
        // The gravest result sets the status: files that could not be read give 2, even though
        // other models in the same run would give 0 or 1 by themselves.
        EXPECT_EQ(ran.status, 2) << c.args[0];
        EXPECT_NE(ran.err.find("kvx: NONE.KVX: cannot open: No such file or directory\n"),
                  std::string::npos)
            << c.args[0] << ran.err;
        EXPECT_NE(ran.err.find("kvx: CUT.KVX: invalid KVX file: " + damage + "\n"),
                  std::string::npos)
            << c.args[0] << ran.err;
        EXPECT_NE((c.onOut ? ran.out : ran.err).find(c.cube), std::string::npos)
            << c.args[0] << ran.out << ran.err;
    }
    EXPECT_TRUE(fs::exists(At("out/CUBE.KVX")));
    EXPECT_FALSE(fs::exists(At("out/CROSS.KVX")));
    // Without unreadable files, a model that cannot be sequenced gives 1.
    EXPECT_EQ(Kvx({"sequence", "CROSS.KVX", "CUBE.KVX", "-d", "out"}).status, 1);
}

// Two models whose output names differ in case alone: one name on Windows
// (and under wine), where folders do not tell case apart, so refused before
// anything is written; two files in the scratch folder of a POSIX system.
TEST_F(KvxTool, OutputsThatDifferInCaseAloneAreOneNameWhereTheFolderSaysSo) {
    Write("x/m.kvx", writer::Cube());
    Write("y/M.KVX", writer::Cube());
    // The rule must hold whether kvx finds the folder or would have to make it. When out is not
    // there yet, the Windows message names the folder above it, ".", as the one that does not tell
    // case apart.
    for (const bool folderThere : {false, true}) {
        if (folderThere) std::filesystem::create_directory(At("out"));
        const Ran ran = Kvx({"sequence", "x/m.kvx", "y/M.KVX", "-d", "out", "-q"});
        if (testing::OnWindows()) {
            EXPECT_EQ(ran.status, 2) << ran.err;
            EXPECT_EQ(ran.err,
                      std::string("kvx: y/M.KVX: its output out/M.KVX and the output out/m.kvx of "
                                  "x/m.kvx are one name in ") +
                          (folderThere ? "out" : ".") +
                          ", which does not tell case apart; nothing written\n");
            EXPECT_EQ(std::filesystem::exists(At("out/m.kvx")), false);
        } else {
            EXPECT_EQ(ran.status, 0) << ran.err;
            EXPECT_TRUE(std::filesystem::exists(At("out/m.kvx")));
            EXPECT_TRUE(std::filesystem::exists(At("out/M.KVX")));
        }
        // Lets the second pass start from a folder without files. An m.kvx left by the first would
        // make that pass's checks for written or unwritten outputs meaningless.
        std::filesystem::remove_all(At("out"));
    }
}

TEST_F(KvxTool, NamesTheElementsThatCannotBeOrdered) {
    Write("CROSS.KVX", writer::CrossingPair());
    Write("BLOCKED.KVX", BlockedCrossings(6));  // 8 prism faces, then elements 8 to 11
    Write("SHELL.KVX", writer::CrossingInShell(36));
    fs::create_directories(At("out"));
    // elements is the expected pair in rising order, the same numbers the message names, so text
    // and JSON are held to one answer. withoutSearch is the value the JSON core must report: true
    // for CROSS and SHELL, false for BLOCKED.
    const struct {
        const char* model;
        const char* message;  // the whole of standard error
        std::vector<std::int32_t> elements;
        bool withoutSearch;
    } cases[] = {
        {"CROSS.KVX",
         "kvx: CROSS.KVX: cannot be sequenced: elements 0 and 1 cut each other's planes\n",
         {0, 1},
         true},
        {"BLOCKED.KVX",
         "kvx: BLOCKED.KVX: cannot be sequenced: elements 10 and 11 cut each other's planes\n",
         {10, 11},
         false},
        {"SHELL.KVX",
         "kvx: SHELL.KVX: cannot be sequenced: elements 38 and 39 cut each other's planes\n",
         {38, 39},
         true},
    };
    for (const auto& c : cases) {
        const Ran text = Kvx({"sequence", c.model, "-d", "out"});
        EXPECT_EQ(text.status, 1) << c.model;
        if (c.message != nullptr) {
            EXPECT_EQ(text.err, c.message);
        }
        // The two streams share the work: the reason goes to standard error, while the summary
        // line still appears on standard output and ends by saying that no file was made.
        EXPECT_NE(text.out.find(" -> nothing written"), std::string::npos) << text.out;

        const Ran ran = Kvx({"sequence", c.model, "-d", "out", "--json"});
        EXPECT_EQ(ran.status, 1) << c.model;
        const json document = ParseJson(ran);
        EXPECT_EQ(document["exitStatus"], 1);
        // model, core and members are references into document, not copies, so document has to
        // stay alive and unchanged while they are used.
        const json& model = document["models"][0];
        EXPECT_EQ(model["status"], "cannot be sequenced");
        const json& core = model["core"];
        EXPECT_EQ(core["withoutSearch"], c.withoutSearch) << c.model;
        EXPECT_EQ(core["reduced"], true);
        const json& members = core["members"];
        // This is an ASSERT because the lines below index members 0 and 1, and indexing past the
        // end of a constant JSON array is undefined.
        ASSERT_EQ(members.size(), 2U) << c.model;
        // Two members, each cut by the other's plane.
        EXPECT_EQ(members[0]["cutBy"], members[1]["element"]);
        EXPECT_EQ(members[1]["cutBy"], members[0]["element"]);
        if (!c.elements.empty()) {
            EXPECT_EQ(members[0]["element"], c.elements[0]);
            EXPECT_EQ(members[1]["element"], c.elements[1]);
        }
        EXPECT_FALSE(fs::exists(At(std::string("out/") + c.model)));
    }
}

TEST_F(KvxTool, ChecksStoredSequences) {
    Write("CUBE.KVX", writer::Cube());
    fs::create_directories(At("out"));
    // The damaged files below are made from this output, so the test stops here if there is none.
    ASSERT_EQ(Kvx({"sequence", "CUBE.KVX", "-d", "out"}).status, 0);
    const Ran good = Kvx({"check", "out/CUBE.KVX"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "out/CUBE.KVX: valid sequence, 6 elements, depth 6\n");

    const Bytes sequenced = ReadBytes(At("out/CUBE.KVX"));
    // The root element's number is read from the file and not assumed, so the damage and the
    // expected message stay right if the sequencer picks another face as root.
    const std::size_t top = sequenced[RootOffset(sequenced)];
    Bytes rootPastTheEnd = sequenced;
    // 200 fits in a byte and is not 255, the mark for none, so it must be read as an element
    // number, and it lies beyond the cube's last element, 5.
    rootPastTheEnd[RootOffset(sequenced)] = 200;
    Bytes selfLink = sequenced;
    // Each element has one pair of links and the front link is the first byte of its pair.
    // Skipping top pairs reaches the root's own, which then names itself, so following the front
    // link would go round for ever unless the check notices.
    selfLink[LinksOffset(sequenced) + LINK_PAIR_SIZE * top] = static_cast<std::uint8_t>(top);
    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"root past the end", rootPastTheEnd, "the root element is 200, past the last element 5"},
        {"the root's front link to itself", selfLink,
         "the front link of element " + std::to_string(top) + " leads back to element " +
             std::to_string(top) + ": a cycle"},
        {"as the sample maker leaves it", writer::Encode(writer::Cube()),
         "element 1 is not reached from the root"},
    };
    for (const auto& c : cases) {
        Write("T.KVX", c.file);
        const Ran ran = Kvx({"check", "T.KVX"});
        EXPECT_EQ(ran.status, 1) << c.what;
        EXPECT_EQ(ran.out, "") << c.what;
        EXPECT_EQ(ran.err, "kvx: T.KVX: invalid sequence: " + c.message + "\n") << c.what;
        const json document = ParseJson(Kvx({"check", "T.KVX", "--json"}));
        EXPECT_EQ(document["command"], "check");
        EXPECT_EQ(document["exitStatus"], 1);
        const json& model = document["models"][0];
        EXPECT_EQ(model["status"], "invalid") << c.what;
        // JSON must give the same sentence as the text after "invalid sequence: ". For fault it is
        // enough to be present, so its value can change without touching this test.
        EXPECT_EQ(model["violation"]["description"], c.message) << c.what;
        EXPECT_TRUE(model["violation"].contains("fault")) << c.what;
    }
    const json valid = ParseJson(Kvx({"check", "out/CUBE.KVX", "--json"}));
    EXPECT_EQ(valid["models"][0]["status"], "valid");
    // Each face of a cube has the other five on one side of its plane, so the links form a single
    // chain and the depth equals the number of elements, 6. reached is also 6 because a valid
    // sequence leads to each element.
    EXPECT_EQ(valid["models"][0]["depth"], 6);
    EXPECT_EQ(valid["models"][0]["reached"], 6);
}

TEST_F(KvxTool, InfoShowsHeaderElementsAndLinks) {
    Write("WARP.KVX", writer::WarpedQuad());
    Write("PLANE.KVX", CubeWithStoredPlane());
    const Ran text = Kvx({"info", "WARP.KVX"});
    EXPECT_EQ(text.status, 0);
    // The last phrase is a row of the link table: element 5 with neither a front nor a back link,
    // both shown as a dash. The phrases are looked for one by one, so text between them is free to
    // change.
    for (const char* expected :
         {"WARP.KVX\n- KVX INFORMATION -\n", "Num Elements = 6\n", "Root Element = 0\n",
          "node list", "WARNING! not coplanar: vertex 3", "stored sequence: root element 0\n",
          "element  front  back", "      5      -     -\n"}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }

    const Ran ran = Kvx({"info", "WARP.KVX", "PLANE.KVX", "--json"});
    EXPECT_EQ(ran.status, 0);
    const json document = ParseJson(ran);
    EXPECT_EQ(document["command"], "info");
    ASSERT_EQ(document["models"].size(), 2U);
    // Both models go through the same checks, so an element without corners must carry the same
    // fields as one with a node list. The element and link arrays must each have as many entries
    // as the header's elementCount.
    for (const json& model : document["models"]) {
        for (const char* field :
             {"path", "texture", "insertCount", "nodeCount", "elementCount", "rootElement"}) {
            EXPECT_TRUE(model.contains(field)) << field;
        }
        EXPECT_EQ(model["elements"].size(), model["elementCount"]);
        EXPECT_EQ(model["links"].size(), model["elementCount"]);
        for (const json& element : model["elements"]) {
            for (const char* field : {"index", "form", "type", "vertices", "normal", "distance",
                                      "planeOnly", "subRecords", "coplanar"}) {
                EXPECT_TRUE(element.contains(field)) << field;
            }
            EXPECT_EQ(element["normal"].size(), 3U);
        }
    }
    // Models appear in the order of the arguments, so index 0 is WARP.KVX and index 1 is
    // PLANE.KVX. In the first, element 5 has its vertex 3 off the plane while element 0 is flat.
    const json& warp = document["models"][0]["elements"];
    EXPECT_EQ(warp[5]["coplanar"], false);
    EXPECT_EQ(warp[5]["offPlaneVertex"], 3);
    EXPECT_EQ(warp[0]["coplanar"], true);
    EXPECT_EQ(warp[0]["form"], "node list");
    EXPECT_EQ(warp[0]["vertices"], 4);
    const json& plane = document["models"][1]["elements"][6];
    EXPECT_EQ(plane["form"], "plane only");
    EXPECT_EQ(plane["planeOnly"], true);
    EXPECT_EQ(plane["vertices"], 0);
    // A list of numbers in json({...}) makes a JSON array, so this compares the three components
    // in order. They must come out as stored, not scaled.
    EXPECT_EQ(plane["normal"], json({0.0, 3.0, 4.0}));
    EXPECT_EQ(plane["distance"], -7.0);
    EXPECT_EQ(document["models"][1]["texture"], "STONE");
}

// What a modder moves: the node table and each element's corners in it, in
// JSON always and in text with --nodes. The cube's faces are -x, +x, -y,
// +y, -z, +z in element order: each face's nodes lie on its side.
TEST_F(KvxTool, InfoNamesTheNodesOfEachElement) {
    Write("PLANE.KVX", CubeWithStoredPlane());
    const Ran ran = Kvx({"info", "PLANE.KVX", "--json"});
    ASSERT_EQ(ran.status, 0);
    const json document = ParseJson(ran);
    const json& model = document["models"][0];
    const json& nodes = model["nodes"];
    ASSERT_EQ(nodes.size(), model["nodeCount"]);
    const json& elements = model["elements"];
    ASSERT_EQ(elements.size(), 7U);
    for (std::size_t e = 0; e < 6; ++e) {
        // Elements come in pairs along an axis, the negative side first. Element 3 gives axis 3 /
        // 2 = 1 and, being odd, side 64: the +y face, so the y of each of its four nodes must be
        // 64.
        const std::size_t axis = e / 2;
        const int side = e % 2 == 0 ? -64 : 64;
        ASSERT_EQ(elements[e]["nodes"].size(), 4U) << e;
        for (const json& n : elements[e]["nodes"]) {
            // The node number is checked before it is used as an index on the next line, since an
            // index past the end of a constant JSON array is undefined.
            ASSERT_LT(n.get<std::size_t>(), nodes.size()) << e;
            EXPECT_EQ(nodes[n.get<std::size_t>()][axis], side) << "element " << e;
        }
    }
    EXPECT_EQ(elements[6]["nodes"], json::array()) << "a plane-only element has no corners";

    const Ran plain = Kvx({"info", "PLANE.KVX"});
    EXPECT_EQ(plain.out.find("element  nodes"), std::string::npos) << "only with --nodes";
    const Ran text = Kvx({"info", "--nodes", "PLANE.KVX"});
    ASSERT_EQ(text.status, 0);
    // The expected text is built from the JSON of the same model, so the two forms of output are
    // held to the same nodes. The widths follow the header: 4 for the node number, 9 for x, and 8
    // each for y and z.
    std::string table = "node        x       y       z\n";
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "%4zu%9d%8d%8d\n", n, nodes[n][0].get<int>(),
                      nodes[n][1].get<int>(), nodes[n][2].get<int>());
        table += line;
    }
    table += "element  nodes\n";
    for (std::size_t e = 0; e < elements.size(); ++e) {
        // The number is set right under the seven letters of "element": for element 5 that is six
        // blanks, the 5 and one blank. Each node number then brings its own leading blank, which
        // puts the first one under "nodes".
        std::string line = std::string(7 - std::to_string(e).size(), ' ') + std::to_string(e) + " ";
        // An element without corners still gets a row, with a dash in place of its nodes, so the
        // rows stay in step with the element numbers.
        if (elements[e]["nodes"].empty()) line += " -";
        for (const json& n : elements[e]["nodes"]) line += " " + std::to_string(n.get<int>());
        table += line + "\n";
    }
    // The table is searched for as one piece with the next heading right behind it, so a missing
    // row, an extra row or a gap makes the test fail.
    EXPECT_NE(text.out.find(table + "stored sequence:"), std::string::npos) << text.out;
}

// A file that cannot be written is named with the system's reason, in the
// user's terms: nothing about how it would have been replaced.
TEST_F(KvxTool, AnOutputThatCannotBeWrittenIsNamedWithTheReason) {
    Write("CUBE.KVX", writer::Cube());
    // The folder "no" does not exist. Unlike the folder given to -d, which is made when needed,
    // the one in an -o path is not, and the last check makes sure of that.
    const struct {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{"sequence", "CUBE.KVX", "-o", "no/x.kvx"}, "no/x.kvx"},
        {{"view", "CUBE.KVX", "-o", "no/x.html"}, "no/x.html"},
        {{"export", "CUBE.KVX", "-o", "no/x.obj"}, "no/x.obj"},
#if KVX_WITH_RENDER
        {{"render", "CUBE.KVX", "-o", "no/x.png"}, "no/x.png"},
#endif
    };
    for (const auto& c : cases) {
        const Ran ran = Kvx(c.args);
        EXPECT_EQ(ran.status, 2) << c.args[0];
        // view and render also say the stored sequence was unusable.
        const std::string said =
            std::string("kvx: CUBE.KVX: cannot write ") + c.output +
            ": cannot create a file in its folder: No such file or directory\n";
        EXPECT_NE(ran.err.find(said), std::string::npos) << c.args[0] << ": " << ran.err;
        EXPECT_EQ(ran.err.find("temporary"), std::string::npos) << ran.err;
    }
    EXPECT_FALSE(fs::exists(At("no")));
}

// The element table's columns stay under their names whatever the numbers:
// long normals (a many-sided solid's) never run into their distance.
TEST_F(KvxTool, InfoColumnsLineUp) {
    Write("HOUSE.KVX", writer::House());
    Write("SOLID.KVX", bench::Solid255());
    Write("PLANE.KVX", CubeWithStoredPlane());
    for (const char* model : {"HOUSE.KVX", "SOLID.KVX", "PLANE.KVX"}) {
        const Ran ran = Kvx({"info", model});
        ASSERT_EQ(ran.status, 0) << model;
        std::istringstream lines(ran.out);
        std::string header;
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // loop has no body: it reads on until header holds the heading of the element table.
        while (std::getline(lines, header) && header.rfind("element  form", 0) != 0) {
        }
        const std::size_t normal = header.find("normal");
        // 8 is the length of "distance", so distanceEnd is the column just after the word, where a
        // row must have a blank.
        const std::size_t distanceEnd = header.find("distance") + 8;
        ASSERT_NE(normal, std::string::npos) << model << ran.out;
        int rows = 0;
        // The element table ends at the line that starts with "stored". rows is counted up so that
        // the check after the loop can tell a table with rows from one that was never entered.
        for (std::string row; std::getline(lines, row) && row.rfind("stored", 0) != 0; ++rows) {
            // A row has to reach past the distance column, or row[distanceEnd] below would not be
            // a character of it.
            ASSERT_GT(row.size(), distanceEnd) << row;
            EXPECT_EQ(row[normal], '(') << model << ": " << row;
            // The distance ends under the end of its name, apart from the normal.
            const std::size_t distance = row.rfind(' ', distanceEnd - 1) + 1;
            EXPECT_EQ(row[distanceEnd], ' ') << model << ": " << row;
            // The normal must close before the blank in front of the number. If the two ran
            // together, as in ")-7", the nearest blank would lie further left, inside the normal,
            // and the bracket would fall after it and fail this check.
            EXPECT_LT(row.find(')', normal), distance - 1) << model << ": " << row;
            EXPECT_TRUE(std::regex_match(row.substr(distance, distanceEnd - distance),
                                         std::regex("-?[0-9.e+-]+")))
                << model << ": " << row;
        }
        EXPECT_GT(rows, 0) << model;
    }
}

TEST_F(KvxTool, SequenceJsonHasTheSummaryFacts) {
    Write("HOUSE.KVX", writer::House());
    Write("WARP.KVX", writer::WarpedQuad());
    fs::create_directories(At("out"));
    const Ran ran = Kvx({"sequence", "HOUSE.KVX", "WARP.KVX", "-d", "out", "--json"});
    EXPECT_EQ(ran.status, 0);
    const json document = ParseJson(ran);
    EXPECT_EQ(document["command"], "sequence");
    EXPECT_EQ(document["exitStatus"], 0);
    ASSERT_EQ(document["models"].size(), 2U);
    const json& house = document["models"][0];
    EXPECT_EQ(house["status"], "sequenced");
    EXPECT_EQ(house["elements"], 14);
    EXPECT_EQ(house["output"], "out/HOUSE.KVX");
    // These values depend on the search or on time, so they only have to be present; the facts
    // fixed by the model are compared above.
    for (const char* field : {"depth", "attempts", "remembered", "rememberedFailures",
                              "subListsSearched", "prunedSubLists", "timings", "rootElement"}) {
        EXPECT_TRUE(house.contains(field)) << field;
    }
    // json({5}) is an array with one number, the element that is not flat. Such an element earns a
    // warning only: the model is still sequenced and the exit status stays 0.
    EXPECT_EQ(document["models"][1]["notCoplanar"], json({5}));
    // The warning goes to standard error, the JSON alone to standard output.
    EXPECT_EQ(ran.err, "kvx: WARP.KVX: element 5 is not coplanar\n");
}

TEST_F(KvxTool, TimeLimitGivesUpAndGoesOn) {
    // Triangles that take the search some 47,000 attempts (a fifth of a
    // second here) to find that there is no sequence.
    Write("HOSTILE.KVX", bench::TriangleSoup(84, 2000, 100, 2104));
    Write("CUBE.KVX", writer::Cube());
    fs::create_directories(At("out"));
    // The limit is about a twentieth of the time the search needs. If the search ever got that
    // much faster, it would finish and report 1 instead of 2, and a harder model would be needed.
    // The cube comes second and must still be written, so the limit cannot be one budget shared by
    // the whole run.
    const Ran ran =
        Kvx({"sequence", "HOSTILE.KVX", "CUBE.KVX", "-d", "out", "--time-limit", "0.01"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(std::regex_match(ran.err,
                                 std::regex("kvx: HOSTILE.KVX: gave up after 0.01 s, [0-9]+ "
                                            "attempts\n")))
        << ran.err;  // and no progress line: standard error is not a terminal
    EXPECT_FALSE(fs::exists(At("out/HOSTILE.KVX")));
    EXPECT_TRUE(fs::exists(At("out/CUBE.KVX")));

    const json document =
        ParseJson(Kvx({"sequence", "HOSTILE.KVX", "-d", "out", "--time-limit", "0.005", "--json"}));
    EXPECT_EQ(document["exitStatus"], 2);
    EXPECT_EQ(document["models"][0]["status"], "gave up");
    // The count shows that the search had started before it gave up, so the limit must stay long
    // enough for at least one attempt.
    EXPECT_GT(document["models"][0]["attempts"].get<std::uint64_t>(), 0U);
}

TEST_F(KvxTool, ModelsTooLargeForOneByteLinks) {
    Write("MANY.KVX", PlaneOnlyElements(300));
    fs::create_directories(At("out"));
    const std::string limit =
        "too many elements to sequence: 300 (the limit is 255, since links name elements by one "
        "byte and 255 means none)";
    const Ran sequence = Kvx({"sequence", "MANY.KVX", "-d", "out"});
    // The file itself is sound, so this is status 1, as for other models that cannot be sequenced,
    // and not the 2 of an unreadable file. info has no use for new links and therefore accepts the
    // same model below.
    EXPECT_EQ(sequence.status, 1);
    EXPECT_EQ(sequence.err, "kvx: MANY.KVX: " + limit + "\n");
    EXPECT_FALSE(fs::exists(At("out/MANY.KVX")));
    const Ran check = Kvx({"check", "MANY.KVX"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "kvx: MANY.KVX: invalid sequence: " + limit + "\n");
    EXPECT_EQ(Kvx({"info", "MANY.KVX"}).status, 0);
    // 255 elements are fine.
    Write("FULL.KVX", PlaneOnlyElements(255));
    EXPECT_EQ(Kvx({"sequence", "FULL.KVX", "-d", "out"}).status, 0);
    // The written file is read back and checked, so the highest element number, 254, has to
    // survive as a link or as the root.
    EXPECT_EQ(Kvx({"check", "out/FULL.KVX"}).status, 0);
}

}  // namespace
}  // namespace kvx
