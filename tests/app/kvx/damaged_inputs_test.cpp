// Every damaged file the tests know (the loader's table of damages, an
// empty file, the fuzzer's seed corpus and its regressions) through every
// subcommand of kvx and through kvxseq: a run that ends as it should,
// nothing written for a damaged model, and in the sanitized build no
// report (which ends the run with the sanitizers' own status).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/damaged_models.h"
#include "testkit/kvx_run.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

struct DamagedInput {
    std::string name;     // in the scratch folder
    bool damaged = true;  // false: a corpus file that may be a good model
};

class DamagedInputs : public KvxTool {
protected:
    // The inputs, made in the scratch folder.
    std::vector<DamagedInput> MakeInputs() {
        std::vector<DamagedInput> inputs;
        int k = 0;
        for (const DamagedModel& d : DamagedModels()) {
            const std::string name = std::string("D").append(std::to_string(k++)).append(".KVX");
            EXPECT_TRUE(d.create(At(name).string())) << d.what;
            inputs.push_back({name, true});
        }
        Write("EMPTY.KVX", writer::Bytes{});
        inputs.push_back({"EMPTY.KVX", true});
        for (const char* folder : {"corpus", "regressions"}) {
            const fs::path from = fs::path(KVX_FUZZ_DIR) / folder;
            if (!fs::is_directory(from)) continue;
            for (const auto& e : fs::directory_iterator(from)) {
                if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
                const std::string name = std::string(folder) + "-" + e.path().filename().string();
                fs::copy_file(e.path(), At(name));
                inputs.push_back({name, false});
            }
        }
        return inputs;
    }
};

// What every run must show: no sanitizer's report, an end the programs
// give (not a crash), and for a model refused its name on standard error.
void ExpectCleanEnd(const Ran& ran, const std::string& what) {
    EXPECT_EQ(ran.err.find("runtime error"), std::string::npos) << what << "\n" << ran.err;
    EXPECT_EQ(ran.err.find("Sanitizer"), std::string::npos) << what << "\n" << ran.err;
    EXPECT_TRUE(ran.status == 0 || ran.status == 1 || ran.status == 2)
        << what << ": status " << ran.status << "\n"
        << ran.err;
}

TEST_F(DamagedInputs, EverySubcommandAndKvxseqRefuseThemCleanly) {
    const std::vector<DamagedInput> inputs = MakeInputs();
    ASSERT_GT(inputs.size(), 20U);
    const RunSetup quiet = QuietLeakReports();
    // The subcommands that take many models: every input in one run.
    std::vector<std::string> names;
    for (const DamagedInput& in : inputs) names.push_back(in.name);
    const std::vector<std::vector<std::string>> many = {
        {"info"}, {"check"}, {"sequence", "-d", "out", "-j", "2"}};
    for (const std::vector<std::string>& command : many) {
        std::vector<std::string> args = command;
        args.insert(args.end(), names.begin(), names.end());
        const Ran ran = Kvx(args, quiet);
        ExpectCleanEnd(ran, command[0]);
        EXPECT_NE(ran.status, 0) << command[0];
        for (const DamagedInput& in : inputs) {
            if (!in.damaged) continue;
            const std::string said = ran.out + ran.err;
            EXPECT_NE(said.find(in.name + ": "), std::string::npos) << command[0] << " " << in.name;
            EXPECT_FALSE(fs::exists(At("out/" + in.name))) << in.name;
        }
    }
    // The subcommands of one model, and kvxseq, a run each.
    // (Each format of a subcommand loads its model the same way.)
    std::vector<std::vector<std::string>> one = {{"view", "-o", "out.html"},
                                                 {"export", "-o", "out.glb"}};
    if (KVX_WITH_RENDER) one.push_back({"render", "-o", "out.png"});
    for (const DamagedInput& in : inputs) {
        // Under wine each run starts a Windows process, seconds apiece: the
        // corpus is left to the runs of many models above there.
        if (testing::OnWindows() && !in.damaged) continue;
        for (const std::vector<std::string>& command : one) {
            std::vector<std::string> args = command;
            args.insert(args.begin() + 1, in.name);
            const Ran ran = Kvx(args, quiet);
            const std::string what = command[0] + " " + in.name;
            ExpectCleanEnd(ran, what);
            if (in.damaged) {
                EXPECT_NE(ran.status, 0) << what;
                EXPECT_TRUE(ran.err.starts_with(std::string("kvx: ").append(in.name).append(": ")))
                    << what << "\n"
                    << ran.err;
                EXPECT_FALSE(fs::exists(At(command.back()))) << what;
            }
            fs::remove(At(command.back()));
        }
        fs::remove(At("OUTPUT.KVX"));
        RunSetup dialogue = quiet;
        dialogue.input = in.name + "\n";
        const Ran ran = RunIn(dir_, KVXSEQ_BINARY, {}, dialogue);
        ExpectCleanEnd(ran, "kvxseq " + in.name);
        if (in.damaged) {
            EXPECT_EQ(ran.status, 0) << in.name;
            EXPECT_FALSE(fs::exists(At("OUTPUT.KVX"))) << "kvxseq " << in.name;
        }
    }
}

}  // namespace
}  // namespace kvx
