// What stands at OUTPUT.KVX on a POSIX system, beyond a regular file: the
// output is replaced only when it is a regular file or a link to one.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "testkit/sample_models.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

// Kinds and modes of what stands at OUTPUT.KVX, for the dialogue's run:
// its lines end at "Writing file..." when the model is written, and add
// one line saying why when it is not; either way the run returns 0.
// Links, pipes, devices, second names and owners are POSIX matters: this
// file is built for POSIX systems only.
TEST(OutputFile, OnlyARegularFileOrALinkToOneIsReplaced) {
    const bool root = ::geteuid() == 0;
    const Bytes old = {1, 2, 3};
    const Bytes cube = writer::Encode(writer::Cube());
    // What the run writes when nothing stands in its way.
    const Bytes sequenced = [&] {
        ScratchFolder folder;
        EXPECT_TRUE(writer::WriteFile("CUBE.KVX", cube));
        RunDialogue("CUBE.KVX");
        return ReadBytes("OUTPUT.KVX");
    }();
    ASSERT_EQ(sequenced.size(), cube.size());
    const auto mode = [](const char* name) {
        struct stat s {};
        EXPECT_EQ(::stat(name, &s), 0) << name;
        return s.st_mode;
    };
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::string refusal;  // empty: written
        std::function<void()> after;
        bool needsRoot;
    } cases[] = {
        {"a link is written through and stays a link",
         [&] {
             fs::create_directory("real");
             ASSERT_TRUE(writer::WriteFile("real/KEPT.KVX", old));
             ASSERT_EQ(::chmod("real/KEPT.KVX", 0600), 0);
             fs::create_symlink("real/KEPT.KVX", "OUTPUT.KVX");
         },
         "",
         [&] {
             EXPECT_TRUE(fs::is_symlink("OUTPUT.KVX"));
             EXPECT_EQ(ReadBytes("real/KEPT.KVX"), sequenced);
             EXPECT_EQ(mode("real/KEPT.KVX") & 07777, 0600U);
             EXPECT_EQ(fs::directory_iterator("real")->path().filename(), "KEPT.KVX");
         },
         false},
        {"a link to a missing file makes that file",
         [] { fs::create_symlink("MADE.KVX", "OUTPUT.KVX"); }, "",
         [&] {
             EXPECT_TRUE(fs::is_symlink("OUTPUT.KVX"));
             EXPECT_EQ(ReadBytes("MADE.KVX"), sequenced);
         },
         false},
        {"a pipe is left alone", [] { ASSERT_EQ(::mkfifo("OUTPUT.KVX", 0644), 0); },
         "it is a pipe, not a regular file", [&] { EXPECT_TRUE(S_ISFIFO(mode("OUTPUT.KVX"))); },
         false},
        {"a device is left alone",
         [] { ASSERT_EQ(::mknod("OUTPUT.KVX", S_IFCHR | 0666, ::makedev(1, 3)), 0); },
         "it is a device, not a regular file", [&] { EXPECT_TRUE(S_ISCHR(mode("OUTPUT.KVX"))); },
         true},
        {"a file with a second name keeps both",
         [&] {
             ASSERT_TRUE(writer::WriteFile("OUTPUT.KVX", old));
             ASSERT_EQ(::link("OUTPUT.KVX", "SECOND.KVX"), 0);
         },
         "it has 2 names (hard links); replacing it would part them, and rewriting it in place "
         "could not be whole or nothing",
         [&] { EXPECT_EQ(ReadBytes("SECOND.KVX"), old); }, false},
        {"a read-only file is left alone",
         [&] {
             ASSERT_TRUE(writer::WriteFile("OUTPUT.KVX", old));
             ASSERT_EQ(::chmod("OUTPUT.KVX", 0444), 0);
         },
         "it is read-only", [&] { EXPECT_EQ(ReadBytes("OUTPUT.KVX"), old); }, false},
        {"a replaced file keeps its mode and owner",
         [&] {
             ASSERT_TRUE(writer::WriteFile("OUTPUT.KVX", old));
             ASSERT_EQ(::chmod("OUTPUT.KVX", 0640), 0);
             ASSERT_EQ(::chown("OUTPUT.KVX", 65534, 65534), 0);
         },
         "",
         [&] {
             struct stat s {};
             ASSERT_EQ(::stat("OUTPUT.KVX", &s), 0);
             EXPECT_EQ(s.st_mode & 07777, 0640U);
             EXPECT_EQ(s.st_uid, 65534U);
             EXPECT_EQ(s.st_gid, 65534U);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            std::cout << "skipped without root: " << c.what << '\n';
            continue;
        }
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("CUBE.KVX", cube));
        c.setUp();
        const std::string out = RunDialogue("CUBE.KVX");
        const std::string end =
            c.refusal.empty() ? std::string("Writing file...\n")
                              : "Writing file...\nUnable to write OUTPUT.KVX: " + c.refusal + "\n";
        EXPECT_TRUE(out.ends_with(end)) << c.what << ":\n" << out;
        if (c.refusal.empty()) {
            EXPECT_EQ(ReadBytes("OUTPUT.KVX"), sequenced) << c.what;
        }
        c.after();
        for (const std::string& name : folder.Names()) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << c.what << ": " << name;
        }
    }
    if (!root) GTEST_SKIP() << "the cases that need root (devices, owners) did not run";
}
}  // namespace
}  // namespace kvx
