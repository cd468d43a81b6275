// The output file is replaced whole or not at all: a write that fails is
// reported, leaves no temporary file behind and leaves what was there.
// What else may stand at OUTPUT.KVX is in output_file_posix_test.cpp.
#include "testkit/sample_models.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

TEST(OutputFile, AFailedWriteIsReportedAndLeavesNothingBehind) {
    const struct {
        const char* what;
        const char* outputName;
        const char* reason;
    } cases[] = {
        {"its folder does not exist", "missing/OUTPUT.KVX",
         "cannot create a file in its folder: No such file or directory"},
        {"a folder stands where it goes", "OUTPUT.KVX", "it is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("CUBE.KVX", writer::Encode(writer::Cube())));
        // An earlier output that must survive: a folder, which is never replaced.
        ASSERT_TRUE(fs::create_directory("OUTPUT.KVX"));
        ASSERT_TRUE(writer::WriteFile("OUTPUT.KVX/KEEP", {1, 2, 3}));
        const std::string out = RunDialogue("CUBE.KVX", c.outputName);
        EXPECT_TRUE(out.ends_with(std::string("Writing file...\nUnable to write ") + c.outputName +
                                  ": " + c.reason + "\n"))
            << c.what << ":\n"
            << out;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"CUBE.KVX", "OUTPUT.KVX"})) << c.what;
        EXPECT_EQ(ReadBytes("OUTPUT.KVX/KEEP"), (Bytes{1, 2, 3})) << c.what;
    }
}

}  // namespace
}  // namespace kvx
