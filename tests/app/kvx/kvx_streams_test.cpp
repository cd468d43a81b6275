// kvx end to end at its edges: models from standard input and folders,
// standard output as the model's destination, many jobs against one, the
// output names it refuses before writing anything, standard output that
// fails, names that must not reach a terminal raw, and warnings kept short.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testkit/kvx_run.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using writer::Bytes;

// Every regular file under folder, with its bytes: what a refused run must
// leave exactly as it was.
std::map<std::string, Bytes> Snapshot(const fs::path& folder) {
    // Keys are full path strings and the map is ordered, so two snapshots compare equal when the
    // same names hold the same bytes. Folders get no entry, so a test that cares about a new empty
    // folder has to look for it itself.
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Paths with "/.io" in them are passed over, so changes there do not count as a
        // difference.
        if (entry.path().string().find("/.io") != std::string::npos) continue;
        // is_regular_file follows links: a link to a file is recorded under its own name with its
        // target's bytes, while a dangling link, a pipe or a device gives no entry.
        if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path());
    }
    return files;
}

// A box whose faces are each bent by moving one corner: count warped elements.
writer::Model WarpedFaces(int count) {
    // A count of 0 gives a model with a texture name and no elements. Node numbers are kept in a
    // byte and each face adds four nodes, which bounds how large count can be.
    writer::Model m;
    m.texture = "WARPED";
    for (int k = 0; k < count; ++k) {
        // Faces are 20 wide and start 40 apart, so neighbours stay 20 apart and share no corner:
        // face 1 spans x = 40 to 60.
        const auto x = static_cast<std::int16_t>(40 * k);
        const std::uint8_t a = m.AddNode(x, 0, 0);
        const std::uint8_t b = m.AddNode(static_cast<std::int16_t>(x + 20), 0, 0);
        // The lifted corner. For k = 0 the plane through (20,0,0), (20,20,5) and (0,20,0) has the
        // normal (-1,-1,4), and (0,0,0) lies 20/sqrt(18) = 4.714045 from it. Shifting the face
        // along x leaves that distance as it is, so the warning test expects the same figure for
        // elements 0 and 1.
        const std::uint8_t c = m.AddNode(static_cast<std::int16_t>(x + 20), 20, 5);
        const std::uint8_t d = m.AddNode(x, 20, 0);
        writer::AddFacing(m, {a, b, c, d}, 0, 0, 1);
    }
    return m;
}

// Timings differ from run to run; everything else must not.
std::string WithoutTimings(const std::string& text) {
    // One alternative takes the "12 ms" of the summary text, the other the JSON field up to the
    // next comma or brace. The result is for comparing only: the field's name goes too, so what is
    // left of a JSON text no longer parses.
    static const std::regex milliseconds("[0-9]+ ms\\b|\"searchMilliseconds\":[^,}]*");
    return std::regex_replace(text, milliseconds, "T");
}

TEST_F(KvxTool, StandardInputAndOutput) {
    const Bytes ship = writer::Encode(writer::Ship());
    const std::string shipText(ship.begin(), ship.end());
    Write("SHIP.KVX", ship);
    ASSERT_EQ(Kvx({"sequence", "SHIP.KVX", "-o", "file.kvx"}).status, 0);

    // Through a pipeline: the same bytes as written to a file, and nothing else on standard output.
    const Ran piped = Kvx({"sequence", "-", "-o", "-"}, Input(shipText));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), ReadBytes(At("file.kvx")));
    const Ran fromFile = Kvx({"sequence", "SHIP.KVX", "-o", "-"});
    EXPECT_EQ(fromFile.out, piped.out);

    const Ran toFile = Kvx({"sequence", "-", "-o", "fromstdin.kvx"}, Input(shipText));
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out.rfind("standard input: 16 elements, depth ", 0), 0U) << toFile.out;
    EXPECT_EQ(ReadBytes(At("fromstdin.kvx")), ReadBytes(At("file.kvx")));

    // Trailing bytes of any length are dropped, through a pipe as from a file.
    const std::string withTrailing = shipText + std::string(std::size_t{2} << 20, '\x5A');
    Write("TRAILING.KVX", Bytes(withTrailing.begin(), withTrailing.end()));
    for (const Ran& ran : {Kvx({"sequence", "-", "-o", "-"}, Input(withTrailing)),
                           Kvx({"sequence", "TRAILING.KVX", "-o", "-"})}) {
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, piped.out);
    }

    const Ran info = Kvx({"info", "-"}, Input(shipText));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out.rfind("standard input\n- KVX INFORMATION -\n", 0), 0U) << info.out;
    const json facts = ParseJson(Kvx({"info", "-", "--json"}, Input(shipText)));
    EXPECT_EQ(facts["models"][0]["path"], "-");
    EXPECT_EQ(facts["models"][0]["elementCount"], 16);

    // What cannot be read or sequenced from standard input is said as for a file.
    const Bytes cross = writer::Encode(writer::CrossingPair());
    const struct {
        std::string input;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"", {"info", "-"}, 2, "kvx: standard input: invalid KVX file: the file is 0 bytes"},
        {std::string(cross.begin(), cross.end()),
         {"sequence", "-", "-o", "-"},
         1,
         "kvx: standard input: cannot be sequenced: elements 0 and 1 cut each other's planes\n"},
        {shipText, {"check", "-"}, 1, "kvx: standard input: invalid sequence: "},
    };
    for (const auto& c : cases) {
        const Ran ran = Kvx(c.args, Input(c.input));
        EXPECT_EQ(ran.status, c.status) << c.args[0];
        EXPECT_EQ(ran.err.rfind(c.err, 0), 0U) << ran.err;
        if (c.args[0] != "check") {
            EXPECT_EQ(ran.out, "") << c.args[0];
        }
    }
}

TEST_F(KvxTool, FoldersStandForTheirModels) {
    // Three spellings of the extension, all of which have to be found when the folder is named.
    for (const char* name : {"models/b.kvx", "models/A.KVX", "models/C.Kvx"})
        Write(name, writer::Cube());
    Write("models/notes.txt", Bytes{'x'});
    fs::create_directories(At("models/inner.KVX"));  // a folder is no model, whatever its name
    Write("models/inner.KVX/D.KVX", writer::Cube());
    fs::create_directories(At("empty"));
    Write("HOUSE.KVX", writer::House());

    // Arguments keep the order typed, and sorting happens within the folder: HOUSE.KVX comes first
    // because it was named first. D.KVX must not appear, since it lies one folder further down.
    const json document = ParseJson(Kvx({"info", "HOUSE.KVX", "models", "--json"}));
    std::vector<std::string> paths;
    for (const json& m : document["models"]) paths.push_back(m["path"]);
    // Name order, byte by byte: upper case before lower case.
    EXPECT_EQ(paths, (std::vector<std::string>{"HOUSE.KVX", "models/A.KVX", "models/C.Kvx",
                                               "models/b.kvx"}));

    // A folder without models is an error of its own: the run ends with 2 although a model is
    // named beside it.
    const Ran empty = Kvx({"check", "empty", "HOUSE.KVX"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err.rfind("kvx: empty: the folder holds no *.KVX model\n", 0), 0U) << empty.err;

    // -d keeps each model's file name; -o cannot take a folder of three.
    const Ran folder = Kvx({"sequence", "models", "-d", "out", "-q"});
    EXPECT_EQ(folder.status, 0) << folder.err;
    for (const char* name : {"out/A.KVX", "out/C.Kvx", "out/b.kvx"})
        EXPECT_TRUE(fs::exists(At(name)));
    // The count in the message is of models after the folder is expanded, not of arguments: one
    // argument, three models.
    const Ran one = Kvx({"sequence", "models", "-o", "x.kvx"});
    EXPECT_EQ(one.status, 2);
    EXPECT_NE(one.err.find("-o names one output file, and 3 models were given"), std::string::npos);
}

// Each command runs once with one job and once with eight; status, both streams and the written
// files must agree, with timings alone masked.
TEST_F(KvxTool, ManyJobsGiveTheOutputOfOne) {
    // Models of every outcome, so that order and status are tested together.
    Bytes cut = writer::Encode(writer::House());
    // Three bytes short at the end, so the file is damaged but still begins like a good model.
    cut.resize(cut.size() - 3);
    // Two-digit prefixes 10 to 21 keep name order the same as number order. Rounds 0, 3, 6 and 9
    // add a crossing pair and rounds 1, 5 and 9 a cut file, which makes 36 + 4 + 3 = 43 models.
    for (int k = 0; k < 12; ++k) {
        const std::string n = std::to_string(10 + k);
        Write("many/" + n + "CUBE.KVX", writer::Cube());
        Write("many/" + n + "SHIP.KVX", writer::Ship());
        // The warped count runs 0, 1, 2, 3, 4 and round again, so some models have no elements and
        // others draw differently worded warnings.
        Write("many/" + n + "WARP.KVX", WarpedFaces(k % 5));
        if (k % 3 == 0) Write("many/" + n + "CROSS.KVX", writer::CrossingPair());
        if (k % 4 == 1) Write("many/" + n + "CUT.KVX", cut);
    }
    const std::vector<std::vector<std::string>> commands = {
        {"info", "many"},
        {"info", "many", "--json"},
        {"check", "many", "--json-lines"},
        {"sequence", "many", "MISSING.KVX", "-d", "out"},
        {"sequence", "many", "-d", "out", "--json"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> one = command;
        // The job count goes on the copies, so command.back() below still sees the output format
        // asked for.
        one.insert(one.end(), {"-j", "1"});
        std::vector<std::string> eight = command;
        eight.insert(eight.end(), {"-j", "8"});
        // Emptied before both runs: files left by the serial run would otherwise pass for output
        // of the parallel one.
        fs::remove_all(At("out"));
        const Ran serial = Kvx(one);
        // info and check write no files, so written stays empty for them and the comparison of
        // files below is passed over.
        const std::map<std::string, Bytes> written =
            fs::exists(At("out")) ? Snapshot(At("out")) : std::map<std::string, Bytes>{};
        fs::remove_all(At("out"));
        const Ran parallel = Kvx(eight);
        EXPECT_EQ(parallel.status, serial.status) << command[0];
        EXPECT_EQ(WithoutTimings(parallel.out), WithoutTimings(serial.out)) << command[0];
        // Compared without masking: messages from eight jobs must come out in the order one job
        // gives them, not in the order the jobs finish.
        EXPECT_EQ(parallel.err, serial.err) << command[0];
        if (!written.empty()) {
            EXPECT_EQ(Snapshot(At("out")), written) << command[0];
        }
        if (command.back() == "--json") ParseJson(parallel);
        if (command.back() == "--json-lines") {
            const std::vector<json> lines = ParseJsonLines(parallel);
            ASSERT_FALSE(lines.empty());
            // One document per model, each with its own status.
            for (const json& line : lines) EXPECT_EQ(line["models"].size(), 1U);
        }
        EXPECT_NE(serial.status, 0) << command[0];  // the damaged and crossing models count
    }
}

TEST_F(KvxTool, NoOutputLandsOnAnInput) {
    Write("X.KVX", writer::Ship());
    Write("a/X.KVX", writer::House());
    Write("b/X.KVX", writer::Cube());
    Write("out/X.KVX", writer::Cube());
    fs::create_symlink("X.KVX", At("link.KVX"));
    fs::create_hard_link(At("X.KVX"), At("hard.KVX"));
    // A link to a file still to be made: writing through it makes dl/Y.KVX.
    Write("c/Y.KVX", writer::Cube());
    fs::create_directories(At("dl"));
    fs::create_symlink("Y.KVX", At("dl/X.KVX"));
    const std::string nothing = "; nothing written\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"a/X.KVX", "X.KVX", "-d", "."},
         "kvx: a/X.KVX: its output ./X.KVX is the input X.KVX" + nothing},
        {{"X.KVX", "out/X.KVX", "-d", "out"},
         "kvx: X.KVX: its output out/X.KVX is the input out/X.KVX" + nothing},
        {{"X.KVX", "-o", "X.KVX"},
         "kvx: X.KVX: its output X.KVX is the input X.KVX (--in-place replaces a model itself)" +
             nothing},
        {{"X.KVX", "-o", "link.KVX"},
         "kvx: X.KVX: its output link.KVX is the input X.KVX (--in-place replaces a model "
         "itself)" +
             nothing},
        {{"hard.KVX", "-o", "./X.KVX"},
         "kvx: hard.KVX: its output ./X.KVX is the input hard.KVX (--in-place replaces a model "
         "itself)" +
             nothing},
        {{"a/X.KVX", "b/X.KVX", "-d", "new"},
         "kvx: b/X.KVX: its output new/X.KVX is also the output of a/X.KVX" + nothing},
        {{"a/X.KVX", "c/Y.KVX", "-d", "dl"},
         "kvx: c/Y.KVX: its output dl/Y.KVX is also the output of a/X.KVX" + nothing},
        // The earlier output is found, and named, past the others between.
        {{"a/X.KVX", "c/Y.KVX", "X.KVX", "b/X.KVX", "-d", "new"},
         "kvx: X.KVX: its output new/X.KVX is also the output of a/X.KVX" + nothing},
        {{"X.KVX", "./X.KVX", "--in-place"},
         "kvx: X.KVX: its output X.KVX is the input ./X.KVX" + nothing},
        {{"X.KVX", "link.KVX", "--in-place"},
         "kvx: X.KVX: its output X.KVX is the input link.KVX" + nothing},
    };
    const std::map<std::string, Bytes> before = Snapshot(dir_);
    for (const auto& c : cases) {
        std::vector<std::string> args{"sequence"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = Kvx(args);
        EXPECT_EQ(ran.status, 2) << c.err;
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(Snapshot(dir_), before) << c.err;
        EXPECT_FALSE(fs::exists(At("new"))) << c.err;
    }
    // A model onto itself is what --in-place is for.
    EXPECT_EQ(Kvx({"sequence", "a/X.KVX", "b/X.KVX", "--in-place", "-q"}).status, 0);
    EXPECT_NE(ReadBytes(At("a/X.KVX")), before.at(At("a/X.KVX").string()));
    // Even then, one refused name (a file of two names) stops the run before the first model.
    const Ran twoNames = Kvx({"sequence", "out/X.KVX", "X.KVX", "--in-place"});
    EXPECT_EQ(twoNames.status, 2);
    EXPECT_EQ(twoNames.err.rfind("kvx: X.KVX: it has 2 names (hard links)", 0), 0U) << twoNames.err;
    EXPECT_EQ(ReadBytes(At("out/X.KVX")), before.at(At("out/X.KVX").string()));
}

// The kind and mode of an existing output decide, before it is opened for writing, whether it may
// be replaced.
TEST_F(KvxTool, OnlyRegularFilesAreReplaced) {
    Write("X.KVX", writer::Ship());
    fs::create_directories(At("out/X.KVX"));
    // Opening a pipe for writing normally waits for a reader, and there is none here, so a run
    // that merely tried to open it could hang rather than fail.
    ASSERT_EQ(::mkfifo(At("fifo.kvx").c_str(), 0600), 0);
    // A private device node like /dev/null, in the scratch folder.
    const bool haveNode = ::mknod(At("null.kvx").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    Write("ro/X.KVX", writer::Cube());
    // A privileged user can open a read-only file for writing, so the refusal has to come from the
    // mode bits and not from a failed open.
    fs::permissions(At("ro/X.KVX"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"X.KVX", "-d", "out"},
         "kvx: out/X.KVX: it is a directory, not a regular file; nothing written\n"},
        {{"X.KVX", "-o", "fifo.kvx"},
         "kvx: fifo.kvx: it is a pipe, not a regular file; nothing written\n"},
        {{"X.KVX", "-o", "null.kvx"},
         "kvx: null.kvx: it is a device, not a regular file; nothing written\n"},
        {{"X.KVX", "-d", "ro"},
         "kvx: ro/X.KVX: it is read-only; --force rewrites it; nothing written\n"},
        {{"ro/X.KVX", "--in-place"},
         "kvx: ro/X.KVX: it is read-only; --force rewrites it; nothing written\n"},
    };
    const Bytes readOnly = ReadBytes(At("ro/X.KVX"));
    for (const auto& c : cases) {
        if (!haveNode && c.args[2] == "null.kvx") continue;
        std::vector<std::string> args{"sequence"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = Kvx(args);
        EXPECT_EQ(ran.status, 2) << c.err;
        EXPECT_EQ(ran.err, c.err);
    }
    // A message alone would not show that the special files survived: replacing one by renaming a
    // new file over it would leave a regular file under the name.
    EXPECT_TRUE(fs::is_fifo(At("fifo.kvx")));
    if (haveNode) {
        EXPECT_TRUE(fs::is_character_file(At("null.kvx")));
    }
    EXPECT_TRUE(fs::is_directory(At("out/X.KVX")));
    EXPECT_EQ(ReadBytes(At("ro/X.KVX")), readOnly);
    // --force rewrites the read-only file.
    const Ran forced = Kvx({"sequence", "ro/X.KVX", "--in-place", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(ReadBytes(At("ro/X.KVX")), readOnly);
    // Placed last because GTEST_SKIP returns from the test: the other cases have been checked by
    // then, and the report still shows that one was not.
    if (!haveNode) GTEST_SKIP() << "no device node could be made here: that case was not run";
}

TEST_F(KvxTool, StandardOutputThatFailsIsTrouble) {
    Write("SHIP.KVX", writer::Ship());
    // A model already in sequence lets check succeed on its own account, so status 2 further down
    // can come only from the failed output.
    ASSERT_EQ(Kvx({"sequence", "SHIP.KVX", "-o", "SEQ.KVX"}).status, 0);
    // A private node like /dev/full, in the scratch folder.
    const bool haveFull = ::mknod(At("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    // Three errors from the system: no space, a descriptor that is not open, and a pipe without a
    // reader. The last also raises SIGPIPE, which by default ends a process silently, so the
    // expected message requires the write to return with an error instead.
    const struct {
        const char* what;
        OutputTo to;
        const char* reason;
    } outputs[] = {
        {"a full disk", OutputTo::Path, "No space left on device"},
        {"a closed standard output", OutputTo::Closed, "Bad file descriptor"},
        {"a broken pipe", OutputTo::BrokenPipe, "Broken pipe"},
    };
    // Text, JSON, a binary model, help and version are all tried, since a failed write has to be
    // noticed whichever of them produced the output.
    const std::vector<std::vector<std::string>> commands = {
        {"info", "SHIP.KVX"},
        {"info", "SHIP.KVX", "--json"},
        {"info", "SHIP.KVX", "--json-lines"},
        {"check", "SEQ.KVX", "SEQ.KVX"},
        {"sequence", "SHIP.KVX", "-d", "out", "--json"},
        {"sequence", "SHIP.KVX", "-o", "-"},
        {"--help"},
        {"help", "info"},
        {"help"},
        {"--version"},
        {"info", "--help"},
    };
    for (const auto& o : outputs) {
        if (o.to == OutputTo::Path && !haveFull) continue;
        for (const auto& args : commands) {
            RunSetup setup;
            setup.output = o.to;
            setup.outputPath = At("full").string();
            const Ran ran = Kvx(args, setup);
            EXPECT_EQ(ran.status, 2) << o.what << ": " << args[0];
            const std::string said =
                std::string("kvx: cannot write to standard output: ") + o.reason;
            // Said once, however many writes failed.
            EXPECT_EQ(ran.err.substr(std::min(ran.err.find("kvx: cannot"), ran.err.size())),
                      said + "\n")
                << o.what << ": " << args[0] << ": " << ran.err;
        }
    }
    // The models were still written.
    EXPECT_TRUE(fs::exists(At("out/SHIP.KVX")));
    if (!haveFull) GTEST_SKIP() << "no device node could be made here: the full disk was not tried";
}

TEST_F(KvxTool, NamesAreShownSafely) {
    // A texture name that would set a terminal's title, and a file name
    // with an escape and a byte that is no UTF-8.
    writer::Model model = writer::Cube();
    // A hexadecimal escape in a C++ literal runs on for as long as hexadecimal digits follow. The
    // ']' ends the first one here, and changing the text behind an escape can change the byte it
    // makes.
    model.texture = "\x1b]0;owned\x07";
    Write("TITLE.KVX", model);
    // ESC [2J clears a terminal's screen, and the byte ff cannot occur in UTF-8, so this name
    // needs both kinds of care.
    const std::string odd = "odd\x1b[2J\xff.KVX";
    Write(odd, writer::Cube());

    const Ran text = Kvx({"info", "TITLE.KVX", odd});
    EXPECT_EQ(text.status, 0);
    // In text output the escape byte has to become the four visible characters \x1b, in the
    // texture line as well as in the heading with the file name.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_NE(text.out.find("Texture      = \\x1b]0;owned\\x07\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nodd\\x1b[2J\\xff.KVX\n- KVX INFORMATION -"), std::string::npos);

    const Ran missing = Kvx({"check", "no\x1b]0;x\x07.KVX"});
    EXPECT_EQ(missing.err, "kvx: no\\x1b]0;x\\x07.KVX: cannot open: No such file or directory\n");

    // JSON keeps the bytes: the texture as it is, the path in hexadecimal beside a readable form.
    const json document = ParseJson(Kvx({"info", "TITLE.KVX", odd, "--json"}));
    EXPECT_EQ(document["models"][0]["texture"], "\x1b]0;owned\x07");
    // The hexadecimal form is given just for a path that is not valid UTF-8; the control bytes in
    // this model's texture do not call for it.
    EXPECT_FALSE(document["models"][0].contains("pathHex"));
    const json& oddFacts = document["models"][1];
    // EF BF BD is the replacement character U+FFFD, standing in for the byte ff. The escape byte
    // is valid UTF-8 and comes through JSON unchanged.
    EXPECT_EQ(oddFacts["path"], "odd\x1b[2J\xEF\xBF\xBD.KVX");
    // Two digits a byte: 6f6464 is "odd", 1b5b324a is ESC [2J, ff the stray byte and 2e4b5658
    // ".KVX", so the exact name can be rebuilt.
    EXPECT_EQ(oddFacts["pathHex"], "6f64641b5b324aff2e4b5658");

    fs::create_directories(At("out"));
    const json sequenced = ParseJson(Kvx({"sequence", odd, "-d", "out", "--json"}));
    // The same digits behind 6f75742f, which is "out/": the output path is encoded whole, folder
    // included.
    EXPECT_EQ(sequenced["models"][0]["outputHex"], "6f75742f6f64641b5b324aff2e4b5658");
}

TEST_F(KvxTool, WarningsAreShortUnlessAskedFor) {
    Write("W5.KVX", WarpedFaces(5));
    Write("W2.KVX", WarpedFaces(2));
    Write("W1.KVX", WarpedFaces(1));
    // Up to two elements are listed in full; five give the first three, an ellipsis and a pointer
    // to kvx info. A single one gets the singular wording, -q drops the warning and -v gives a
    // line for each element with its distance.
    const struct {
        const char* model;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {"W5.KVX",
         {},
         "kvx: W5.KVX: 5 elements are not coplanar (0, 1, 2, ...); kvx info lists them\n"},
        {"W2.KVX", {}, "kvx: W2.KVX: 2 elements are not coplanar (0, 1)\n"},
        {"W1.KVX", {}, "kvx: W1.KVX: element 0 is not coplanar\n"},
        {"W5.KVX", {"-q"}, ""},
        {"W2.KVX",
         {"-v"},
         "kvx: W2.KVX: element 0 is not coplanar: vertex 3 is 4.714045 from its plane\n"
         "kvx: W2.KVX: element 1 is not coplanar: vertex 3 is 4.714045 from its plane\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"sequence", c.model, "-d", "out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Several cases write the same name in out, so an earlier regular output is replaced
        // without --force.
        const Ran ran = Kvx(args);
        // Warped elements are warnings and leave the status at 0, even where the text is shortened
        // or dropped.
        EXPECT_EQ(ran.status, 0) << c.model;
        EXPECT_EQ(ran.err, c.err) << c.model;
    }
}

TEST_F(KvxTool, InfoShowsFloatsAsTheyAre) {
    Write("WARP.KVX", writer::WarpedQuad());
    const Ran text = Kvx({"info", "WARP.KVX"});
    const Ran ran = Kvx({"info", "WARP.KVX", "--json"});
    // Called for its check that the output parses; the digits are then looked for in the raw text,
    // since parsing would lose how they were written.
    ParseJson(ran);
    // The text and the JSON give each float its own shortest digits, never
    // those of its widening to double, and no zero has a sign.
    EXPECT_NE(text.out.find("(-0.99999994, 0, 0)"), std::string::npos) << text.out;
    // 0.99999994 is enough to name the largest float below 1, which is 1 - 2^-24. Printed as a
    // double the same value needs 0.9999999403953552, the form ruled out next.
    EXPECT_NE(ran.out.find("-0.99999994,"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("0.9999999403953552"), std::string::npos);
    for (const std::string& out : {text.out, ran.out}) {
        // Finds -0 before a separator, or -0.0 as a whole number. -0.99999994 passes because a
        // point follows its zero, and -0.05 would pass because there is no word boundary between 0
        // and 5.
        EXPECT_EQ(std::regex_search(out, std::regex("-0[,) \n]|-0\\.0\\b")), false) << out;
    }
}

}  // namespace
}  // namespace kvx
