// Reading a file whole: each fault said in the file's terms, and a head
// check that refuses a file before its size is read or allocated.
#include <gtest/gtest.h>
#include <kvx/io/whole_file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/scratch_run.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using platform::ReadFailure;
using testing::ScratchFolder;

TEST(WholeFile, EachFaultIsSaidInTheFilesTerms) {
    const ScratchFolder scratch;
    fs::create_directory("folder");
    // Nothing opens this pipe for writing, so a plain blocking open for reading would wait on it
    // without end; the "pipe" case passes only if the reader gets past that and reports the kind
    // of file.
    ASSERT_EQ(mkfifo("pipe", 0600), 0) << std::strerror(errno);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
    // the ten bytes are on disk before anything reads them.
    std::ofstream("ten") << "0123456789";
    struct Case {
        const char* name;
        ReadFailure kind;
        std::string words;
    };
    const Case cases[] = {
        {"missing", ReadFailure::CannotOpen, std::strerror(ENOENT)},
        {"", ReadFailure::CannotOpen, std::strerror(ENOENT)},
        {"folder", ReadFailure::IsFolder, "it is a directory"},
        {"pipe", ReadFailure::NotRegularFile, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that finding it empty after the failure shows that the caller's
        // old bytes were cleared, not merely that none were added.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        platform::ReadFault fault;
        EXPECT_FALSE(platform::ReadWholeFile(c.name, bytes, fault)) << c.name;
        EXPECT_EQ(fault.kind, c.kind) << c.name;
        EXPECT_EQ(fault.Describe(), c.words) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
    std::vector<std::uint8_t> bytes;
    platform::ReadFault fault;
    ASSERT_TRUE(platform::ReadWholeFile("ten", bytes, fault)) << fault.Describe();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_EQ(fault.kind, ReadFailure::None);
}

TEST(WholeFile, TheHeadCheckSeesTheFirstBytesAndTheSizeBeforeTheRestIsRead) {
    const ScratchFolder scratch;
    std::ofstream("ten") << "0123456789";
    std::ofstream("two") << "01";
    struct Case {
        const char* name;
        bool accept;
        std::string head;
        std::uint64_t size;
    };
    // The first two rows differ only in the check's answer, so a difference in the outcome comes
    // from that answer alone.
    const Case cases[] = {
        {"ten", true, "0123", 10},
        {"ten", false, "0123", 10},
        {"two", true, "01", 2},  // shorter than the head: all it has
    };
    for (const Case& c : cases) {
        std::string seenHead;
        std::uint64_t seenSize = 0;
        // Asks for a head of 4 bytes. For "ten" the callback gets "0123" but the size 10, that of
        // the whole file. The last member is left empty, so nothing limits the read and an
        // accepted file arrives complete.
        const platform::HeadCheck check{
            4,
            [&](std::span<const std::uint8_t> head, std::uint64_t size) {
                seenHead.assign(head.begin(), head.end());
                seenSize = size;
                return c.accept;
            },
            {}};
        std::vector<std::uint8_t> bytes;
        platform::ReadFault fault;
        EXPECT_EQ(platform::ReadWholeFile(c.name, bytes, fault, &check), c.accept) << c.name;
        EXPECT_EQ(seenHead, c.head) << c.name;
        EXPECT_EQ(seenSize, c.size) << c.name;
        if (c.accept) {
            EXPECT_EQ(bytes.size(), c.size) << c.name;
        } else {
            // A refusal has its own kind, which lets a caller tell its own check's answer from a
            // fault in opening or reading.
            EXPECT_EQ(fault.kind, ReadFailure::Refused) << c.name;
            EXPECT_TRUE(bytes.empty()) << c.name;
        }
    }
}

TEST(WholeFile, OnlyWhatTheHeadCheckKeepsIsRead) {
    const ScratchFolder scratch;
    std::ofstream("ten") << "0123456789";
    // Around the head of 4 and the file's 10 bytes: nothing, less than the head, exactly the head,
    // past it, the whole file, and one byte more than there is.
    for (const std::uint64_t keep : {0, 3, 4, 7, 10, 11}) {
        const platform::HeadCheck check{
            4, [](std::span<const std::uint8_t>, std::uint64_t) { return true; },
            [keep](std::span<const std::uint8_t>, std::uint64_t) { return keep; }};
        std::vector<std::uint8_t> bytes;
        platform::ReadFault fault;
        ASSERT_TRUE(platform::ReadWholeFile("ten", bytes, fault, &check)) << keep;
        // With 3 kept the result is "012", so the fourth byte, though already read for the head,
        // must be dropped. With 11, substr stops at the end of the string and expects all ten
        // bytes: keeping more than the file holds is no fault.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  std::string("0123456789").substr(0, keep))
            << keep;
    }
}

}  // namespace
}  // namespace kvx
