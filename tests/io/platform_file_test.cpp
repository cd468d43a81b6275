// The platform file layer as both systems must give it: bytes read back
// exactly as written (no text mode), names outside ASCII, a file replaced
// by a second write, the same error codes for the same faults, and a
// failed replacement that leaves the old file and no temporary behind.
#include <gtest/gtest.h>
#include <kvx/io/atomic_file.h>
#include <kvx/io/platform_file.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/platform.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

using Bytes = std::vector<std::uint8_t>;

// Everything the file holds, read through the platform layer.
Bytes ReadAll(const std::string& path, int& error) {
    Bytes bytes;
    p::FileHandle file = p::NO_FILE;
    error = p::OpenForReading(path, file);
    if (error != 0) return bytes;
    std::uint8_t chunk[7];  // small, so that reads end inside a CR LF pair
    while (true) {
        std::size_t got = 0;
        error = p::Read(file, chunk, sizeof chunk, got);
        if (error != 0 || got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    p::Close(file);
    return bytes;
}

std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class PlatformFile : public ::testing::Test {
protected:
    // The scratch folder as the programs name it: UTF-8, '/' between parts.
    std::string In(const std::string& leaf) const { return scratch_.generic_string() + "/" + leaf; }
    // A name in UTF-8 as a path, whatever the system's narrow code page.
    static fs::path Path(const std::string& utf8) {
        return fs::path(std::u8string(utf8.begin(), utf8.end()));
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_ = testing::MakeScratchFolder("kvx-platform-file-");
};

// Bytes that text mode would change: CR LF, a lone CR, and the byte that
// ends a text file on Windows.
const Bytes AWKWARD = {'K', 'V', 'X', '\r', '\n', 0x1A, '\n', '\r', 0x00, 0xFF, '\r', '\n'};

TEST_F(PlatformFile, NamesAreWrittenReplacedAndReadBackByteForByte) {
    for (const std::string leaf : {"PLAIN.KVX", "name with spaces.KVX", "модель.KVX", "模型.KVX"}) {
        const std::string path = In(leaf);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(path, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, error))
            << leaf << ": " << error;
        // The second write replaces the first whole, shorter as it is.
        ASSERT_TRUE(WriteFileAtomically(path, AWKWARD, error)) << leaf << ": " << error;
        int readError = 0;
        EXPECT_EQ(ReadAll(path, readError), AWKWARD) << leaf;
        EXPECT_EQ(readError, 0) << leaf;
        EXPECT_TRUE(fs::exists(Path(path))) << leaf << " is not under its own name";
        fs::remove(Path(path));
        EXPECT_EQ(EntriesIn(scratch_), 0u) << leaf << ": a temporary file was left";
    }
}

TEST_F(PlatformFile, FaultsGiveTheSameCodesOnEverySystem) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(In("FILE.KVX"), AWKWARD, error)) << error;
    fs::create_directory(scratch_ / "folder");
    ASSERT_TRUE(WriteFileAtomically(In("folder/FILE.KVX"), AWKWARD, error)) << error;
    const struct {
        std::string leaf;
        int code;  // from OpenForReading
    } cases[] = {
        {"NONE.KVX", ENOENT},
        {"none/NONE.KVX", ENOENT},
        {"FILE.KVX/NONE.KVX", ENOTDIR},
        {"none/FILE.KVX/NONE.KVX", ENOENT},
        {"folder/FILE.KVX/NONE.KVX", ENOTDIR},
    };
    for (const auto& c : cases) {
        p::FileHandle file = p::NO_FILE;
        EXPECT_EQ(p::OpenForReading(In(c.leaf), file), c.code) << c.leaf;
        if (file != p::NO_FILE) p::Close(file);
        if (c.leaf == "NONE.KVX") continue;  // a new file may be made there
        // Writing there fails with the same code, and leaves nothing.
        EXPECT_FALSE(WriteFileAtomically(In(c.leaf), AWKWARD, error)) << c.leaf;
        EXPECT_NE(error.find(p::ErrorText(c.code)), std::string::npos) << c.leaf << ": " << error;
    }
    // A folder opens, so that what it is can be said.
    p::FileHandle folder = p::NO_FILE;
    ASSERT_EQ(p::OpenForReading(In("folder"), folder), 0);
    p::FileInfo info;
    EXPECT_EQ(p::Inspect(folder, info), 0);
    EXPECT_EQ(info.kind, p::FileKind::Directory);
    p::Close(folder);
    EXPECT_FALSE(WriteFileAtomically(In("folder"), AWKWARD, error));
    EXPECT_EQ(error, "it is a directory, not a regular file");
    EXPECT_EQ(EntriesIn(scratch_), 2u) << "a temporary file was left";
}

// A name whose parts end in blanks or dots opens that name: Windows would
// otherwise drop them and open FILE.KVX, which is there too.
TEST_F(PlatformFile, NamesEndingInBlanksOrDotsAreNotTrimmed) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(In("FILE.KVX"), AWKWARD, error)) << error;
    fs::create_directory(scratch_ / "folder");
    ASSERT_TRUE(WriteFileAtomically(In("folder/FILE.KVX"), AWKWARD, error)) << error;
    // A file whose name does end in a dot, made (and removed: the scratch
    // folder's removal would not find it) by its exact name.
    const std::string dotted = In("DOT.KVX.");
    struct Dotted {
        explicit Dotted(const fs::path& path) : path_(path) {}
        ~Dotted() { testing::RemoveExactName(path_); }
        Dotted(const Dotted&) = delete;
        Dotted& operator=(const Dotted&) = delete;
        fs::path path_;
    } made(Path(dotted));
    ASSERT_TRUE(testing::WriteExactName(made.path_, "DOT"));
    const struct {
        std::string leaf;
        int code;  // from OpenForReading
        Bytes bytes;
    } cases[] = {
        {"FILE.KVX", 0, AWKWARD},
        {"FILE.KVX ", ENOENT, {}},
        {"FILE.KVX.", ENOENT, {}},
        {"FILE.KVX..", ENOENT, {}},
        {"FILE.KVX. .", ENOENT, {}},
        {"folder./FILE.KVX", ENOENT, {}},
        {"folder /FILE.KVX", ENOENT, {}},
        {"folder/./FILE.KVX", 0, AWKWARD},
        {"folder/../FILE.KVX .", ENOENT, {}},
        {"DOT.KVX.", 0, {'D', 'O', 'T'}},
        {"DOT.KVX", ENOENT, {}},
        {"folder/../DOT.KVX.", 0, {'D', 'O', 'T'}},
        {"./DOT.KVX.", 0, {'D', 'O', 'T'}},
    };
    for (const auto& c : cases) {
        int code = 0;
        EXPECT_EQ(ReadAll(In(c.leaf), code), c.bytes) << "'" << c.leaf << "'";
        EXPECT_EQ(code, c.code) << "'" << c.leaf << "'";
    }
}

TEST_F(PlatformFile, AFailedReplacementKeepsTheOldFileAndLeavesNoTemporary) {
    if (!testing::OnWindows()) {
        GTEST_SKIP() << "only Windows refuses to replace an open file; the POSIX writer's "
                        "failures are made one by one in atomic_file_test";
    }
    const std::string path = In("HELD.KVX");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, AWKWARD, error)) << error;
    // Another program holds the file open and lets no one delete or
    // rename it: Windows then refuses to replace it.
    bool written = true;
    ASSERT_TRUE(testing::WhileHeldOpen(Path(path), [&] {
        written = WriteFileAtomically(path, Bytes{1, 2, 3}, error);
    }));
    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("cannot replace the file: ", 0), 0u) << error;
    int readError = 0;
    EXPECT_EQ(ReadAll(path, readError), AWKWARD);
    EXPECT_EQ(EntriesIn(scratch_), 1u) << "a temporary file was left";
}

}  // namespace
}  // namespace kvx
