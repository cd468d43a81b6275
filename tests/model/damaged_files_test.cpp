// Damaged model files: the loader names the damage in one sentence, and
// kvxseq's run ends with it, on the line of "Loading...", leaving the folder
// as it was.
#include <kvx/model/model_file.h>

#include <functional>
#include <vector>

#include "app/common/model_file_loading.h"
#include "testkit/damaged_models.h"
#include "testkit/platform.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

// Each damage gets its own words from the loader; kvxseq ends the run with
// them on the line of "Loading..." and leaves the folder as it was.
TEST(DamagedFiles, EachDamageGetsItsMessageAndNothingIsWritten) {
    const std::vector<DamagedModel> damages = DamagedModels();
    const Bytes earlier = {'o', 'l', 'd'};
    for (const DamagedModel& d : damages) {
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("OUTPUT.KVX", earlier));
        ASSERT_TRUE(d.create("MODEL.KVX")) << d.what;
        ModelFile model;
        LoadError error;
        EXPECT_FALSE(LoadModelFile("MODEL.KVX", model, error)) << d.what;
        EXPECT_EQ(error.Describe(), d.sentence) << d.what;
        EXPECT_EQ(AfterLoading(RunDialogue("MODEL.KVX")), d.sentence + "\n") << d.what;
        EXPECT_EQ(ReadBytes("OUTPUT.KVX"), earlier) << d.what;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"MODEL.KVX", "OUTPUT.KVX"})) << d.what;
    }
}

// The rows above fail for their damage alone: undamaged, the file is sequenced.
TEST(DamagedFiles, TheUndamagedBaseIsSequenced) {
    ScratchFolder folder;
    ASSERT_TRUE(writer::WriteFile("MODEL.KVX", writer::Encode(DamageBase())));
    EXPECT_TRUE(RunDialogue("MODEL.KVX").ends_with("Writing file...\n"));
    EXPECT_EQ(ReadBytes("OUTPUT.KVX").size(), 112U);
}

}  // namespace
}  // namespace kvx
