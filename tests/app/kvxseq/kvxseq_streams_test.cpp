// kvxseq as a program whose standard output fails: a full disk, a closed
// stream, a pipe nobody reads. Its dialogue has no words for that, so it
// says nothing on standard error, exits 0 as it always does, and still
// writes OUTPUT.KVX.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "testkit/kvx_run.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

TEST(KvxseqStreams, AFailingStandardOutputChangesNothingElse) {
    const fs::path dir = testing::MakeScratchFolder("kvxseq-streams-");
    ASSERT_TRUE(writer::WriteFile((dir / "SHIP.KVX").string(), writer::Encode(writer::Ship())));
    const Ran plain = RunIn(dir, KVXSEQ_BINARY, {}, Input("SHIP.KVX\n"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_TRUE(plain.out.ends_with("Writing file...\n")) << plain.out;
    const writer::Bytes sequenced = ReadBytes(dir / "OUTPUT.KVX");
    // A private node like /dev/full, in the scratch folder.
    const bool haveFull = ::mknod((dir / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    const struct {
        const char* what;
        OutputTo to;
    } outputs[] = {
        {"a full disk", OutputTo::Path},
        {"a closed standard output", OutputTo::Closed},
        {"a broken pipe, SIGPIPE ignored", OutputTo::BrokenPipe},
    };
    for (const auto& o : outputs) {
        if (o.to == OutputTo::Path && !haveFull) continue;
        fs::remove(dir / "OUTPUT.KVX");
        RunSetup setup = Input("SHIP.KVX\n");
        setup.output = o.to;
        setup.outputPath = (dir / "full").string();
        const Ran ran = RunIn(dir, KVXSEQ_BINARY, {}, setup);
        EXPECT_EQ(ran.status, 0) << o.what;
        EXPECT_EQ(ran.err, "") << o.what;
        EXPECT_EQ(ReadBytes(dir / "OUTPUT.KVX"), sequenced) << o.what;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (!haveFull) GTEST_SKIP() << "no device node could be made here: the full disk was not tried";
}

}  // namespace
}  // namespace kvx
