// Every subcommand of kvx, and kvxseq, against every way an output can be
// one of the run's inputs: the same name, a link, a hard link, a link to a
// folder, standard output appended to the model (">>"), and "-" read from
// the file it would write. Each run is refused with exit status 2 and
// leaves every file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/kvx_run.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using writer::Bytes;

std::map<std::string, Bytes> FilesIn(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "err") continue;
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[entry.path().string()] = ReadBytes(entry.path());
        }
    }
    return files;
}

// A shell command line run in folder; its exit status, standard error in folder/err.
int Shell(const fs::path& folder, const std::string& line) {
    const std::string command = "cd '" + folder.string() + "' && " + line + " 2>err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Command {
    const char* name;
    const char* extension;  // of a name -o takes; nullptr: no -o
    bool toStandardOutput;  // -o - writes the output itself to standard output
    bool inPlace;           // has --in-place, which a refusal of the model's own name points to
};

// The batch subcommands on one thread and on eight.
const Command COMMANDS[] = {
    {"sequence", ".KVX", true, true}, {"sequence -j 8", ".KVX", true, true},
    {"view", ".html", true, false},   {"export", ".obj", false, false},
#if KVX_WITH_RENDER
    {"render", ".png", false, false},
#endif
    {"info", nullptr, false, false},  {"info -j 8", nullptr, false, false},
    {"check", nullptr, false, false}, {"check -j 8", nullptr, false, false},
};

TEST_F(KvxTool, NoSubcommandWritesOntoAnInput) {
    const std::string kvx = KVX_BINARY;
    const Bytes model = writer::Encode(writer::Ship());
    for (const Command& c : COMMANDS) {
        const std::string ext = c.extension != nullptr ? c.extension : ".KVX";
        const std::string m = std::string("M") + ext;  // the model under a name -o takes
        const std::string run = kvx + " " + c.name + " ";
        struct Case {
            std::string what;
            std::string setUp;  // shell commands before the run
            std::string line;
            std::string says;  // in the message
        };
        std::vector<Case> cases;
        if (c.extension != nullptr) {
            const std::string hint = c.inPlace ? " (--in-place replaces a model itself)" : "";
            cases.push_back({"the same name", "", run + m + " -o " + m,
                             "is the input " + m + hint + "; nothing written\n"});
            cases.push_back({"a link to it", "ln -s " + m + " L" + ext, run + m + " -o L" + ext,
                             "is the input"});
            cases.push_back({"a hard link", "ln " + m + " H" + ext, run + "H" + ext + " -o " + m,
                             "is the input"});
            cases.push_back({"a link to its folder, ./ and an absolute name",
                             "mkdir sub && ln -s .. sub/up",
                             run + "./" + m + " -o " + At("sub/up/").string() + m, "is the input"});
            cases.push_back({"- read from the file it writes", "", run + "- -o " + m + " < " + m,
                             "is the file on standard input"});
        }
        const std::string toOut = c.toStandardOutput       ? " -o -"
                                  : c.extension != nullptr ? " -o new" + ext
                                                           : "";
        cases.push_back({"standard output appended to it", "", run + m + toOut + " >> " + m,
                         "standard output is the input " + m});
        cases.push_back({"standard output appended to the file on standard input", "",
                         run + "-" + toOut + " < " + m + " >> " + m,
                         "standard output is the file on standard input"});
        for (const Case& k : cases) {
            const std::string what = std::string(c.name) + ", " + k.what + ": " + k.line;
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            Write(m, model);
            if (!k.setUp.empty()) {
                ASSERT_EQ(Shell(dir_, k.setUp), 0) << what;
            }
            const auto before = FilesIn(dir_);
            EXPECT_EQ(Shell(dir_, k.line), 2) << what;
            const std::string err = ReadText(At("err"));
            EXPECT_NE(err.find(k.says), std::string::npos) << what << "\n" << err;
            EXPECT_NE(err.find("; nothing written\n"), std::string::npos) << what << "\n" << err;
            EXPECT_EQ(FilesIn(dir_), before) << what;
            EXPECT_FALSE(fs::exists(At("new" + ext))) << what;
        }
    }
}

// Standard error appended to a model: the problems and warnings of the run
// would land in it, so the run is refused, said on standard output.
TEST_F(KvxTool, NoSubcommandWritesItsMessagesOntoAnInput) {
    const Bytes model = writer::Encode(writer::Ship());
    for (const Command& c : COMMANDS) {
        const std::string ext = c.extension != nullptr ? c.extension : ".KVX";
        const std::string m = std::string("M") + ext;
        std::string line = std::string(KVX_BINARY) + " " + c.name + " " + m;
        if (c.extension != nullptr) line += " -o new" + ext;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write(m, model);
        const auto before = FilesIn(dir_);
        const std::string command = "cd '" + dir_.string() + "' && " + line + " 2>>" + m + " >said";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << line;
        EXPECT_EQ(ReadText(At("said")),
                  "kvx: standard error is the input " + m + "; nothing written\n")
            << line;
        fs::remove(At("said"));
        EXPECT_EQ(FilesIn(dir_), before) << line;
    }
}

// Hundreds of models, their files looked at side by side before the run: an
// output that is one of the last inputs, by its name or by a hard link, is
// still refused, naming that input, whatever the jobs.
TEST_F(KvxTool, ManyModelsStillMeetTheirInputs) {
    const Bytes model = writer::Encode(writer::Ship());
    constexpr int MODELS = 300;
    for (int i = 0; i < MODELS; ++i) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "M%03d.KVX", i);
        Write(std::string("a/") + leaf, model);
    }
    const struct {
        const char* what;
        const char* setUp;  // in the scratch folder, before the run
        const char* refused;
    } cases[] = {
        {"the same name", "mkdir b && cp a/M290.KVX b/M290.KVX", "is the input b/M290.KVX"},
        {"a hard link", "mkdir b && cp a/M005.KVX b/H.KVX && ln b/H.KVX b/M291.KVX",
         "is the input b/H.KVX"},
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"1", "8"}) {
            const std::string what = std::string(c.what) + ", -j " + jobs;
            fs::remove_all(At("b"));
            ASSERT_EQ(Shell(dir_, c.setUp), 0) << what;
            const auto beforeA = FilesIn(At("a"));
            const auto beforeB = FilesIn(At("b"));
            const Ran ran = Kvx({"sequence", "a", "b", "-d", "b", "-j", jobs});
            EXPECT_EQ(ran.status, 2) << what;
            EXPECT_NE(ran.err.find(c.refused), std::string::npos) << what << "\n" << ran.err;
            EXPECT_EQ(FilesIn(At("a")), beforeA) << what;
            EXPECT_EQ(FilesIn(At("b")), beforeB) << what;
        }
    }
}

// kvxseq's one input is the name typed; OUTPUT.KVX typed is sequenced in place.
TEST_F(KvxTool, KvxseqReplacesOutputKvxTypedAsItsInput) {
    Write("OUTPUT.KVX", writer::Ship());
    const Bytes before = ReadBytes(At("OUTPUT.KVX"));
    const Ran ran = RunIn(dir_, KVXSEQ_BINARY, {}, Input("OUTPUT.KVX\n"));
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.out.find("Writing file...\n"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("Unable"), std::string::npos) << ran.out;
    EXPECT_NE(ReadBytes(At("OUTPUT.KVX")), before);
}

// Standard output appended to the model named: the dialogue is held until
// the name is known, so the model gets none of it.
TEST_F(KvxTool, KvxseqWritesNothingOntoTheModelItsOutputIsAppendedTo) {
    for (const std::string m : {"M.KVX", "OUTPUT.KVX"}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write(m, writer::Encode(writer::Ship()));
        const auto before = FilesIn(dir_);
        EXPECT_EQ(Shell(dir_, "echo " + m + " | " + KVXSEQ_BINARY + " >> " + m), 2) << m;
        EXPECT_EQ(ReadText(At("err")),
                  "kvxseq: standard output is the input " + m + "; nothing written\n");
        EXPECT_EQ(FilesIn(dir_), before) << m;
    }
    // Into another file, the dialogue is all there, as on a terminal.
    Write("M.KVX", writer::Encode(writer::Ship()));
    ASSERT_EQ(Shell(dir_, std::string("echo M.KVX | ") + KVXSEQ_BINARY + " >> log"), 0);
    const std::string log = ReadText(At("log"));
    EXPECT_TRUE(log.starts_with("KVX Rendering Sequence Calculator\n")) << log;
    EXPECT_TRUE(log.ends_with("Writing file...\n")) << log;
}

}  // namespace
}  // namespace kvx
