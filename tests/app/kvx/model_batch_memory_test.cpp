// A model whose work runs out of memory in a batch: its own line in its
// turn, and the models before and after it written, at one job and many.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kvx/model/model_file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/standard_streams.h"
#include "testkit/child_process.h"
#include "testkit/counting_allocator.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx::tool {
namespace {

namespace fs = std::filesystem;

constexpr int MODELS = 9;
constexpr int STARVED = 4;  // the model whose work asks for more than there is
// Far more than a small model's work holds at once, even with every job
// running; far less than the starved model asks for.
constexpr std::size_t LIVE_LIMIT = std::size_t{256} << 20;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModelBatch, AModelOutOfMemoryGetsItsOwnLineAndTheOthersAreWritten) {
    for (const unsigned jobs : {1U, 4U}) {
        SCOPED_TRACE("-j " + std::to_string(jobs));
        const fs::path scratch = testing::MakeScratchFolder("kvx-batch-memory-");
        const writer::Bytes model = writer::Encode(writer::House());
        // What a loaded model encodes to: each output's expected bytes.
        ModelFile loaded;
        LoadError loadError;
        ASSERT_TRUE(loaded.LoadImage(model, loadError)) << loadError.Describe();
        const std::vector<std::uint8_t> encoded = loaded.Encode();
        std::vector<ModelName> names;
        for (int m = 0; m < MODELS; ++m) {
            fs::path path = scratch / "M";
            path += std::to_string(m);
            path += ".KVX";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(model.data()),
                       static_cast<std::streamsize>(model.size()));
            names.push_back({path.string(), path.string(), false, nullptr, {}});
        }
        RunOutputs outputs(names);
        const auto target = [&](const ModelName& name) { return name.path + ".out"; };
        for (std::size_t m = 0; m < names.size(); ++m) outputs.Add(target(names[m]), m, false);

        const int outFile = open((scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(outFile, 0);
        int status = 0;
        std::ostringstream errText;
        {
            StandardStream out(outFile);
            TerminalLine err(errText, ErrorTerminal::None);
            ToolStreams streams{out, err, false};
            ReportSettings settings;
            settings.jobs = jobs;
            const testing::CountedAllocations limit({.liveLimit = LIVE_LIMIT});
            status = RunModels("sequence", names, settings, streams, [&](const ModelName& name) {
                ModelInput input;
                ModelReport report(settings, name.shown);
                if (!LoadOrRefuse(name, input, report)) return report;
                if (name.path == names[STARVED].path) {
                    // A step past the load that needs more than is left.
                    std::vector<std::uint8_t> workspace(2 * LIVE_LIMIT);
                    report.Detail(std::to_string(workspace.size()));
                }
                report.pending = outputs.Later(target(name), input.model.Encode());
                std::string line = name.shown;
                line += ": written";
                report.Result(line);
                return report;
            });
        }
        close(outFile);

        EXPECT_EQ(status, EXIT_TROUBLE);
        std::string expectedErr = "kvx: ";
        expectedErr += names[STARVED].shown;
        expectedErr += ": not enough memory\n";
        EXPECT_EQ(errText.str(), expectedErr);
        std::string expectedOut;
        for (int m = 0; m < MODELS; ++m) {
            if (m == STARVED) continue;
            expectedOut += names[static_cast<std::size_t>(m)].shown;
            expectedOut += ": written\n";
        }
        EXPECT_EQ(Read(scratch / "stdout"), expectedOut);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(scratch)) {
            left.push_back(entry.path().filename().string());
        }
        for (int m = 0; m < MODELS; ++m) {
            const fs::path output = target(names[static_cast<std::size_t>(m)]);
            if (m == STARVED) {
                EXPECT_FALSE(fs::exists(output)) << output;
            } else {
                EXPECT_EQ(Read(output), std::string(encoded.begin(), encoded.end())) << output;
            }
        }
        // The models, their outputs but one, standard output: no temporary.
        EXPECT_EQ(left.size(), std::size_t{2} * MODELS) << ::testing::PrintToString(left);
        fs::remove_all(scratch);
    }
}

}  // namespace
}  // namespace kvx::tool
