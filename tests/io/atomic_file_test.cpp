// The atomic writer: which names it replaces and how (links, modes, owners,
// read-only and odd files), what each failing file operation leaves behind,
// and the signals that end the program while a temporary file exists.
#include <fcntl.h>
#include <kvx/io/atomic_file.h>
#include <kvx/io/output_step.h>
#include <kvx/io/whole_file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "app/common/ending_signals.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

const Bytes OLD_BYTES = {1, 2, 3};
const Bytes NEW_BYTES = {9, 8, 7, 6, 5};

void Put(const std::string& name, const Bytes& bytes, mode_t mode = 0644) {
    ASSERT_TRUE(writer::WriteFile(name, bytes));
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
}

struct stat StatOf(const std::string& name, bool follow = true) {
    struct stat s {};
    EXPECT_EQ(follow ? ::stat(name.c_str(), &s) : ::lstat(name.c_str(), &s), 0) << name;
    return s;
}

// Names in a folder that look like one of our temporary files.
std::vector<std::string> TemporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().find(".tmp-") != std::string::npos) {
            found.push_back(e.path().filename());
        }
    }
    return found;
}

bool MakeSocket(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

constexpr uid_t NOBODY = 65534;

TEST(AtomicFile, WhichNamesAreReplacedAndHow) {
    const bool root = ::geteuid() == 0;
    const std::string longName = std::string(250, 'L') + ".KVX";
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::string name;  // what is written to
        bool force;
        std::string refusal;  // empty: written
        std::function<void()> after;
        bool needsRoot;
    } cases[] = {
        {"a new file gets the mode a new file gets", [] {}, "NEW.KVX", false, "",
         [] {
             EXPECT_EQ(ReadBytes("NEW.KVX"), NEW_BYTES);
             EXPECT_EQ(StatOf("NEW.KVX").st_mode & 07777, 0644U);
         },
         false},
        {"mode 600 is kept", [] { Put("M.KVX", OLD_BYTES, 0600); }, "M.KVX", false, "",
         [] { EXPECT_EQ(StatOf("M.KVX").st_mode & 07777, 0600U); }, false},
        {"mode 755 is kept", [] { Put("M.KVX", OLD_BYTES, 0755); }, "M.KVX", false, "",
         [] { EXPECT_EQ(StatOf("M.KVX").st_mode & 07777, 0755U); }, false},
        {"mode 4755 is kept by an owner who may keep it", [] { Put("M.KVX", OLD_BYTES, 04755); },
         "M.KVX", false, "", [] { EXPECT_EQ(StatOf("M.KVX").st_mode & 07777, 04755U); }, true},
        {"owner and group are kept",
         [] {
             Put("M.KVX", OLD_BYTES, 0640);
             ASSERT_EQ(::chown("M.KVX", NOBODY, NOBODY), 0);
         },
         "M.KVX", false, "",
         [] {
             const struct stat s = StatOf("M.KVX");
             EXPECT_EQ(s.st_uid, NOBODY);
             EXPECT_EQ(s.st_gid, NOBODY);
             EXPECT_EQ(s.st_mode & 07777, 0640U);
         },
         true},
        {"a read-only file is refused", [] { Put("RO.KVX", OLD_BYTES, 0444); }, "RO.KVX", false,
         "it is read-only", [] { EXPECT_EQ(ReadBytes("RO.KVX"), OLD_BYTES); }, false},
        {"a read-only file is replaced when forced, and stays read-only",
         [] { Put("RO.KVX", OLD_BYTES, 0444); }, "RO.KVX", true, "",
         [] { EXPECT_EQ(StatOf("RO.KVX").st_mode & 07777, 0444U); }, false},
        {"a folder is refused", [] { fs::create_directory("D.KVX"); }, "D.KVX", false,
         "it is a directory, not a regular file", [] { EXPECT_TRUE(fs::is_directory("D.KVX")); },
         false},
        {"a pipe is refused", [] { ASSERT_EQ(::mkfifo("P.KVX", 0644), 0); }, "P.KVX", false,
         "it is a pipe, not a regular file", [] { EXPECT_TRUE(S_ISFIFO(StatOf("P.KVX").st_mode)); },
         false},
        {"a socket is refused", [] { ASSERT_TRUE(MakeSocket("S.KVX")); }, "S.KVX", false,
         "it is a socket, not a regular file",
         [] { EXPECT_TRUE(S_ISSOCK(StatOf("S.KVX").st_mode)); }, false},
        {"a private null device is refused",
         [] { ASSERT_EQ(::mknod("null", S_IFCHR | 0666, ::makedev(1, 3)), 0); }, "null", false,
         "it is a device, not a regular file", [] { EXPECT_TRUE(S_ISCHR(StatOf("null").st_mode)); },
         true},
        {"a file with two names is refused",
         [] {
             Put("A.KVX", OLD_BYTES);
             ASSERT_EQ(::link("A.KVX", "B.KVX"), 0);
         },
         "A.KVX", false,
         "it has 2 names (hard links); replacing it would part them, and rewriting it in place "
         "could not be whole or nothing",
         [] {
             EXPECT_EQ(ReadBytes("B.KVX"), OLD_BYTES);
             EXPECT_EQ(StatOf("A.KVX").st_ino, StatOf("B.KVX").st_ino);
         },
         false},
        {"a link is written through to the file it names, in that file's folder",
         [] {
             fs::create_directory("real");
             Put("real/M.KVX", OLD_BYTES, 0600);
             fs::create_symlink("real/M.KVX", "LINK.KVX");
         },
         "LINK.KVX", false, "",
         [] {
             EXPECT_TRUE(fs::is_symlink("LINK.KVX"));
             EXPECT_EQ(ReadBytes("real/M.KVX"), NEW_BYTES);
             EXPECT_EQ(StatOf("real/M.KVX").st_mode & 07777, 0600U);
             EXPECT_EQ(TemporariesIn("real"), std::vector<std::string>{});
         },
         false},
        {"a chain of relative links is followed from each link's own folder",
         [] {
             fs::create_directories("a/b");
             Put("a/M.KVX", OLD_BYTES);
             fs::create_symlink("../M.KVX", "a/b/second");
             fs::create_symlink("a/b/second", "first");
         },
         "first", false, "",
         [] {
             EXPECT_TRUE(fs::is_symlink("first") && fs::is_symlink("a/b/second"));
             EXPECT_EQ(ReadBytes("a/M.KVX"), NEW_BYTES);
         },
         false},
        {"a link to a missing file makes the file it names",
         [] { fs::create_symlink("MADE.KVX", "LINK.KVX"); }, "LINK.KVX", false, "",
         [] {
             EXPECT_TRUE(fs::is_symlink("LINK.KVX"));
             EXPECT_EQ(ReadBytes("MADE.KVX"), NEW_BYTES);
         },
         false},
        {"a loop of links is refused",
         [] {
             fs::create_symlink("Y", "X");
             fs::create_symlink("X", "Y");
         },
         "X", false, "it leads through more than 40 symbolic links", [] {}, false},
        {"a stranger's link in a shared sticky folder is not followed",
         [] {
             fs::create_directory("shared");
             ASSERT_EQ(::chmod("shared", 01777), 0);
             Put("M.KVX", OLD_BYTES);
             fs::create_symlink("../M.KVX", "shared/LINK.KVX");
             ASSERT_EQ(::lchown("shared/LINK.KVX", NOBODY, NOBODY), 0);
         },
         "shared/LINK.KVX", false,
         "it is a symbolic link in a shared folder (sticky, writable by all) that belongs to "
         "neither this user nor the folder's owner, so it is not followed",
         [] {
             EXPECT_EQ(ReadBytes("M.KVX"), OLD_BYTES);
             EXPECT_TRUE(fs::is_symlink("shared/LINK.KVX"));
         },
         true},
        {"the folder owner's link in a shared sticky folder is followed",
         [] {
             fs::create_directory("shared");
             ASSERT_EQ(::chmod("shared", 01777), 0);
             Put("M.KVX", OLD_BYTES);
             fs::create_symlink("../M.KVX", "shared/LINK.KVX");
         },
         "shared/LINK.KVX", false, "", [] { EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES); }, false},
        {"a name of 254 bytes gets a temporary name that fits", [&] { Put(longName, OLD_BYTES); },
         longName, false, "", [&] { EXPECT_EQ(ReadBytes(longName), NEW_BYTES); }, false},
        {"a missing folder is reported", [] {}, "missing/M.KVX", false,
         "cannot create a file in its folder: No such file or directory", [] {}, false},
        {"an empty name is refused", [] {}, "", false, "the name is empty", [] {}, false},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            std::cout << "skipped without root: " << c.what << '\n';
            continue;
        }
        ScratchFolder folder;
        c.setUp();
        std::string error;
        const bool written =
            WriteFileAtomically(c.name, NEW_BYTES, error, {c.force, nullptr, {}, nullptr});
        if (c.refusal.empty()) {
            EXPECT_TRUE(written) << c.what << ": " << error;
            if (written) {
                EXPECT_EQ(ReadBytes(c.name), NEW_BYTES) << c.what;
            }
        } else {
            EXPECT_FALSE(written) << c.what;
            EXPECT_EQ(error, c.refusal) << c.what;
        }
        c.after();
        EXPECT_EQ(TemporariesIn("."), std::vector<std::string>{}) << c.what;
    }
    if (!root) GTEST_SKIP() << "the cases that need root (owners, devices) did not run";
}

// A user who may not give the new file the old one's owner still replaces
// a file that everyone may write: the mode is kept, but not a set-id bit,
// which would otherwise pass to a file of that user's own.
TEST(AtomicFile, AnOwnerThatCannotBeKeptTakesTheSetIdBitsWithIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const struct {
        const char* what;
        mode_t mode;
        mode_t kept;
        const char* warning;  // what the writer says of what it could not keep
    } cases[] = {
        {"set-user-id", 04777, 0777,
         "its owner (user 0) could not be kept, nor its set-user-id and set-group-id bits"},
        {"set-group-id", 02777, 0777,
         "its owner (user 0) could not be kept, nor its set-user-id and set-group-id bits"},
        {"no set-id bits", 0666, 0666, "its owner (user 0) could not be kept"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_EQ(::chmod(".", 0777), 0);
        Put("M.KVX", OLD_BYTES, c.mode);
        std::cout.flush();
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
            std::string error;
            std::string warning;
            const bool written =
                WriteFileAtomically("M.KVX", NEW_BYTES, error, {false, nullptr, {}, &warning});
            ::_exit(!written ? 1 : warning != c.warning ? 4 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.what << " (exit 4: not the warning expected)";
        const struct stat s = StatOf("M.KVX");
        EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES) << c.what;
        EXPECT_EQ(s.st_uid, NOBODY) << c.what;
        EXPECT_EQ(s.st_mode & 07777, c.kept) << c.what;
    }
}

// A file system that sets no mode or owner (FAT, many network and FUSE
// ones): the file is replaced all the same, and what was not kept is said.
class KeepsNothing : public FileOperations {
public:
    bool owner = true;
    int KeepOwnerAndMode(platform::FileHandle, const std::string&, const platform::FileInfo&,
                         bool& ownerKept, bool& modeKept) override {
        ownerKept = owner;
        modeKept = false;
        return 0;
    }
};

TEST(AtomicFile, WhereNoModeCanBeSetTheFileIsReplacedAndTheLossSaid) {
    const std::string mode =
        "its permissions (0640) could not be kept: the file system does not set them";
    const struct {
        bool ownerKept;
        std::string warning;
    } cases[] = {
        {true, mode},
        {false, "its owner (user " + std::to_string(::geteuid()) + ") could not be kept; " + mode},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        Put("M.KVX", OLD_BYTES, 0640);
        KeepsNothing ops;
        ops.owner = c.ownerKept;
        std::string error;
        std::string warning;
        EXPECT_TRUE(WriteFileAtomically("M.KVX", NEW_BYTES, error, {false, &ops, {}, &warning}))
            << error;
        EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES);
        EXPECT_EQ(warning, c.warning);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"});
    }
}

// The file operations of the system, with one of them made to fail or to
// raise a signal.
enum class Step { Create, Write, Mode, Attributes, Flush, Close, Replace, FlushFolder };

class FaultyOperations : public FileOperations {
public:
    Step step = Step::Create;
    int fault = 0;           // the error the step returns, 0 for none
    int signal = 0;          // raised at the step, after the real operation
    std::size_t chunk = 0;   // nonzero: each write takes at most this many bytes
    std::size_t passes = 0;  // calls of the step that succeed before the fault
    std::string prefix;      // the temporary leaf prefix asked for

    int CreateTemporary(const platform::Folder& folder, const std::string& leafPrefix, bool newFile,
                        platform::FileHandle& file, std::string& leaf, int& watched) override {
        prefix = leafPrefix;
        return At(Step::Create, FileOperations::CreateTemporary(folder, leafPrefix, newFile, file,
                                                                leaf, watched));
    }
    int Write(platform::FileHandle file, const void* data, std::size_t size,
              std::size_t& written) override {
        if (chunk != 0 && size > chunk) size = chunk;
        return At(Step::Write, FileOperations::Write(file, data, size, written));
    }
    int KeepOwnerAndMode(platform::FileHandle file, const std::string& path,
                         const platform::FileInfo& like, bool& ownerKept, bool& modeKept) override {
        return At(Step::Mode,
                  FileOperations::KeepOwnerAndMode(file, path, like, ownerKept, modeKept));
    }
    int CopyExtendedAttributes(const platform::Folder& folder, const std::string& from,
                               platform::FileHandle to) override {
        return At(Step::Attributes, FileOperations::CopyExtendedAttributes(folder, from, to));
    }
    int FlushToDisk(platform::FileHandle file) override {
        return At(Step::Flush, FileOperations::FlushToDisk(file));
    }
    int Close(platform::FileHandle& file) override {
        return At(Step::Close, FileOperations::Close(file));
    }
    int Replace(const platform::Folder& folder, const std::string& from,
                const std::string& to) override {
        // A failing replacement must not have happened.
        if (step == Step::Replace && fault != 0) return fault;
        return At(Step::Replace, FileOperations::Replace(folder, from, to));
    }
    int FlushFolder(const platform::Folder& folder) override {
        return At(Step::FlushFolder, FileOperations::FlushFolder(folder));
    }

private:
    int At(Step here, int result) {
        if (here != step) return result;
        if (signal != 0) std::raise(signal);
        if (passes != 0) {
            --passes;
            return result;
        }
        return fault != 0 ? fault : result;
    }
};

// Where the write goes, and where the file it replaces lies.
struct WriteTarget {
    const char* what;
    std::function<void()> setUp;
    std::string name;  // what is written to
    std::string file;  // the file that gets the bytes
    bool existed;      // with OLD_BYTES before the write
};

const WriteTarget WRITE_TARGETS[] = {
    {"an existing file", [] { Put("M.KVX", OLD_BYTES); }, "M.KVX", "M.KVX", true},
    {"a new file", [] {}, "M.KVX", "M.KVX", false},
    {"a link to a file in another folder",
     [] {
         fs::create_directory("real");
         Put("real/M.KVX", OLD_BYTES);
         fs::create_symlink("real/M.KVX", "M.KVX");
     },
     "M.KVX", "real/M.KVX", true},
};

// Every name under the scratch folder, links and all: no temporary file
// may be left in the target's folder or in the folder of the file a link names.
std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(".")) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, EachFailingOperationLeavesTheEarlierFileAndNoTemporary) {
    const struct {
        const char* what;
        Step step;
        int fault;
        std::string error;
        bool replaced;           // the new bytes are in place despite the failure
        std::size_t chunk = 0;   // bytes each write takes, 0 for all
        std::size_t passes = 0;  // calls of the step that succeed first
    } cases[] = {
        {"creating the temporary file", Step::Create, EACCES,
         "cannot create a file in its folder: Permission denied", false},
        {"a failed write", Step::Write, ENOSPC, "cannot write: No space left on device", false},
        {"a short write, then a failed one", Step::Write, EIO, "cannot write: Input/output error",
         false, 2, 1},
        {"setting the mode", Step::Mode, EPERM, "cannot set permissions: Operation not permitted",
         false},
        {"flushing to disk", Step::Flush, EIO, "cannot flush to disk: Input/output error", false},
        {"closing", Step::Close, EIO, "cannot close: Input/output error", false},
        {"replacing", Step::Replace, EXDEV, "cannot replace the file: Invalid cross-device link",
         false},
        {"flushing the folder", Step::FlushFolder, EIO,
         "the file was replaced, but the folder could not be flushed to disk: Input/output error",
         true},
    };
    for (const WriteTarget& target : WRITE_TARGETS) {
        for (const auto& c : cases) {
            // A new file takes its mode as it is made: there is no step to fail.
            if (c.step == Step::Mode && !target.existed) continue;
            const std::string what = std::string(c.what) + ", writing " + target.what;
            ScratchFolder folder;
            target.setUp();
            const std::vector<std::string> before = AllNames();
            FaultyOperations ops;
            ops.step = c.step;
            ops.fault = c.fault;
            ops.chunk = c.chunk;
            ops.passes = c.passes;
            std::string error;
            int number = -1;
            EXPECT_FALSE(WriteFileAtomically(target.name, NEW_BYTES, error,
                                             {false, &ops, {}, nullptr, &number}))
                << what;
            EXPECT_EQ(error, c.error) << what;
            EXPECT_EQ(number, c.fault) << what;
            if (c.replaced) {
                EXPECT_EQ(ReadBytes(target.file), NEW_BYTES) << what;
            } else if (target.existed) {
                EXPECT_EQ(ReadBytes(target.file), OLD_BYTES) << what;
            }
            // The same names as before, the new file's too once it is in place.
            std::vector<std::string> expected = before;
            if (c.replaced && !target.existed) expected = {"./" + target.file};
            EXPECT_EQ(AllNames(), expected) << what;
        }
    }
}

TEST(AtomicFile, ARefusalByTheRulesCarriesTheErrorTheSystemWouldGive) {
    const struct {
        const char* what;
        std::function<void()> setUp;
        const char* name;
        bool force;
        int number;
    } cases[] = {
        {"a folder", [] { fs::create_directory("D.KVX"); }, "D.KVX", false, EISDIR},
        {"a read-only file",
         [] {
             Put("R.KVX", OLD_BYTES);
             fs::permissions("R.KVX", fs::perms::owner_read);
         },
         "R.KVX", false, EACCES},
        {"a read-only file, forced",
         [] {
             Put("R.KVX", OLD_BYTES);
             fs::permissions("R.KVX", fs::perms::owner_read);
         },
         "R.KVX", true, 0},
        {"a file of two names",
         [] {
             Put("A.KVX", OLD_BYTES);
             fs::create_hard_link("A.KVX", "B.KVX");
         },
         "A.KVX", false, EMLINK},
        {"a missing folder", [] {}, "missing/M.KVX", false, ENOENT},
        {"an empty name", [] {}, "", false, ENOENT},
        {"a new file", [] {}, "M.KVX", false, 0},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        c.setUp();
        std::string error;
        int number = -1;
        AtomicWriteOptions options;
        options.force = c.force;
        options.errorNumber = &number;
        EXPECT_EQ(WriteFileAtomically(c.name, NEW_BYTES, error, options), c.number == 0) << c.what;
        EXPECT_EQ(number, c.number) << c.what << ": " << error;
        // MayReplace, asked first, tells the same of a name the rules refuse
        // (a missing folder it leaves to the write, which may make it).
        if (c.number != 0 && c.number != ENOENT) {
            number = -1;
            EXPECT_FALSE(MayReplace(c.name, error, options)) << c.what;
            EXPECT_EQ(number, c.number) << c.what;
        }
    }
}

TEST(AtomicFile, ShortWritesAreResumedAndAWriteThatTakesNothingFails) {
    for (const std::size_t chunk : {1, 2}) {
        ScratchFolder folder;
        FaultyOperations ops;
        ops.step = Step::Create;  // nothing fails
        ops.chunk = chunk;
        std::string error;
        EXPECT_TRUE(WriteFileAtomically("M.KVX", NEW_BYTES, error, {false, &ops, {}, nullptr}))
            << chunk << " bytes at a time: " << error;
        EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES) << chunk << " bytes at a time";
    }
    // A write that reports no error and takes no byte.
    class Stuck : public FileOperations {
        int Write(platform::FileHandle, const void*, std::size_t, std::size_t& written) override {
            written = 0;
            return 0;
        }
    } stuck;
    ScratchFolder folder;
    Put("M.KVX", OLD_BYTES);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically("M.KVX", NEW_BYTES, error, {false, &stuck, {}, nullptr}));
    EXPECT_EQ(error, "cannot write: No space left on device");
    EXPECT_EQ(ReadBytes("M.KVX"), OLD_BYTES);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"});
}

// "a" and 127 two-byte characters: the cut at 243 bytes falls inside one.
std::string TwoByteName() {
    std::string name = "a";
    for (int k = 0; k < 127; ++k) name.append("\xc3\xa9");
    return name;
}

TEST(AtomicFile, TheTemporaryNameFitsAndStaysText) {
    const struct {
        const char* what;
        std::string leaf;
    } cases[] = {
        {"255 ASCII bytes", std::string(255, 'a')},
        {"two-byte characters across the cut", TwoByteName()},
        {"a short name kept whole", "M.KVX"},
    };
    for (const auto& c : cases) {
        const std::string prefix = TemporaryLeafPrefix(c.leaf);
        EXPECT_LE(prefix.size() + 6, 255U) << c.what;
        EXPECT_TRUE(prefix.ends_with(".tmp-")) << c.what;
        const std::string kept = prefix.substr(1, prefix.size() - 6);
        EXPECT_TRUE(c.leaf.starts_with(kept)) << c.what;
        // The cut falls before a lead byte or at the end.
        EXPECT_TRUE(kept.size() == c.leaf.size() ||
                    (static_cast<unsigned char>(c.leaf[kept.size()]) & 0xC0) != 0x80)
            << c.what;
    }
    EXPECT_EQ(TemporaryLeafPrefix("M.KVX"), ".M.KVX.tmp-");
}

// How the child ended, killed after 20 s: a child that a signal cannot
// end must fail the test, not hang it. Status -1 then.
int WaitFor(pid_t child) {
    int status = 0;
    for (int waited = 0; waited < 2000; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// The handlers of the signals that end a program, as they stand.
std::vector<void (*)(int)> EndingSignalHandlers() {
    std::vector<void (*)(int)> handlers;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        handlers.push_back(now.sa_handler);
    }
    return handlers;
}

// The core library writes without touching a signal's handling: only a
// front end's one call installs the handlers.
TEST(AtomicFile, WritingInstallsNoSignalHandler) {
    ScratchFolder folder;
    const auto before = EndingSignalHandlers();
    std::string error;
    ASSERT_TRUE(WriteFileAtomically("M.KVX", NEW_BYTES, error)) << error;
    OutputStep step;
    const std::size_t input = step.AddInput("M.KVX");
    ASSERT_EQ(step.AddOutput("M.KVX", input, true, error), OutputStep::Refusal::None) << error;
    ASSERT_TRUE(step.Write("M.KVX", OLD_BYTES, error)) << error;
    EXPECT_EQ(EndingSignalHandlers(), before);
    // The one call does change them (in a child, to keep this process as it was).
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        platform::RemoveTemporariesOnEndingSignals();
        ::_exit(EndingSignalHandlers() != before ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs the write in a child that the signal ends; returns how it ended.
int SignalledWrite(const std::string& name, Step step, int signal, bool ignored) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        if (ignored) std::signal(signal, SIG_IGN);
        // SIGQUIT would leave a core file among the names looked at.
        const struct rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        platform::RemoveTemporariesOnEndingSignals();
        FaultyOperations ops;
        ops.step = step;
        ops.signal = signal;
        std::string error;
        const bool ok = WriteFileAtomically(name, NEW_BYTES, error, {false, &ops, {}, nullptr});
        ::_exit(ok ? 0 : 1);
    }
    return WaitFor(child);
}

TEST(AtomicFile, EndingSignalsRemoveTheTemporaryFile) {
    const struct {
        Step step;
        bool replaced;  // the signal arrives once the new file is in place
    } points[] = {
        {Step::Create, false},     {Step::Write, false}, {Step::Mode, false},
        {Step::Flush, false},      {Step::Close, false}, {Step::Replace, true},
        {Step::FlushFolder, true},
    };
    for (const WriteTarget& target : WRITE_TARGETS) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            for (const auto& point : points) {
                if (point.step == Step::Mode && !target.existed) continue;
                const std::string what = std::string(strsignal(signal)) + " at step " +
                                         std::to_string(static_cast<int>(point.step)) +
                                         ", writing " + target.what;
                ScratchFolder folder;
                target.setUp();
                const std::vector<std::string> before = AllNames();
                const int status = SignalledWrite(target.name, point.step, signal, false);
                EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal)
                    << what;
                if (point.replaced) {
                    EXPECT_EQ(ReadBytes(target.file), NEW_BYTES) << what;
                } else if (target.existed) {
                    EXPECT_EQ(ReadBytes(target.file), OLD_BYTES) << what;
                }
                std::vector<std::string> expected = before;
                if (point.replaced && !target.existed) expected = {"./" + target.file};
                EXPECT_EQ(AllNames(), expected) << what;
            }
        }
    }
    // An ignored signal ends nothing: the write goes on to the end.
    ScratchFolder folder;
    Put("M.KVX", OLD_BYTES);
    const int status = SignalledWrite("M.KVX", Step::Write, SIGHUP, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"});
}

// Writes that all wait, with their temporary files made and written, until
// every one of them has got that far; then one of them raises the signal,
// or all go on.
class Rendezvous : public FileOperations {
public:
    Rendezvous(int writers, int signal) : writers_(writers), signal_(signal) {}
    int FlushToDisk(platform::FileHandle file) override {
        // The last to arrive raises the signal while the others still wait,
        // so that none of them can finish first.
        if (++arrived_ == writers_) {
            if (signal_ != 0) std::raise(signal_);
            released_ = true;
        }
        while (!released_) std::this_thread::yield();
        return FileOperations::FlushToDisk(file);
    }

private:
    const int writers_;
    const int signal_;
    std::atomic<int> arrived_{0};
    std::atomic<bool> released_{false};
};

// Four writes at once, as kvx -j makes them, in a child; how it ended.
int FourWritesAtOnce(int signal) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        platform::RemoveTemporariesOnEndingSignals();
        Rendezvous ops(4, signal);
        std::atomic<int> written{0};
        {
            std::vector<std::jthread> writers;
            writers.reserve(4);
            for (int k = 0; k < 4; ++k) {
                writers.emplace_back([&ops, &written, k] {
                    std::string error;
                    // Not a sum of strings, which GCC 12 at -O3 warns of falsely.
                    std::string name = "M0.KVX";
                    name[1] = static_cast<char>('0' + k);
                    if (WriteFileAtomically(name, NEW_BYTES, error, {false, &ops, {}, nullptr}))
                        ++written;
                });
            }
        }
        ::_exit(written == 4 ? 0 : 1);
    }
    return WaitFor(child);
}

TEST(AtomicFile, WritesAtOnceInThreadsAllLoseTheirTemporaryFileToASignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchFolder folder;
        const int status = FourWritesAtOnce(signal);
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << (status == -1 ? ": still running after 20 s" : "");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << strsignal(signal);
    }
    ScratchFolder folder;
    const int status = FourWritesAtOnce(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"M0.KVX", "M1.KVX", "M2.KVX", "M3.KVX"}));
}

// The writer blocks the ending signals for a moment; a program that had
// blocked one of them itself finds it still blocked afterwards.
TEST(AtomicFile, TheCallersBlockedSignalsStayBlocked) {
    ScratchFolder folder;
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    sigset_t before;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &hangUp, &before), 0);
    std::string error;
    const bool written = WriteFileAtomically("M.KVX", NEW_BYTES, error);
    sigset_t after;
    ::sigprocmask(SIG_SETMASK, &before, &after);
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(sigismember(&after, SIGHUP), 1);
    EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
}

// A shared sticky folder (1777, owned by a made-up user) with a link in it
// that leads to a folder elsewhere: the link at the end of the name or in
// its middle, owned by this user, by the folder's owner or by a third user.
// Only the third user's is refused, and the refusal names that link.
TEST(AtomicFile, EveryLinkOfANameInASharedFolderIsLookedAt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders other owners";
    constexpr uid_t FOLDER_OWNER = 4242;
    const struct {
        const char* what;
        const char* link;  // in shared/, pointing at ../real or ../real/M.KVX
        const char* target;
        const char* name;
    } places[] = {
        {"at the end", "LINK.KVX", "../real/M.KVX", "shared/LINK.KVX"},
        {"in the middle", "dirlink", "../real", "shared/dirlink/M.KVX"},
        {"in the middle, reached through a second link", "dirlink", "../real", "via/M.KVX"},
    };
    const struct {
        const char* who;
        uid_t owner;  // of the link; 0 stands for this user (root)
        bool followed;
    } owners[] = {{"this user", 0, true},
                  {"the folder's owner", FOLDER_OWNER, true},
                  {"a third user", NOBODY, false}};
    for (const auto& place : places) {
        for (const auto& owner : owners) {
            const std::string what = std::string(owner.who) + "'s link " + place.what;
            ScratchFolder folder;
            fs::create_directory("real");
            Put("real/M.KVX", OLD_BYTES);
            fs::create_directory("shared");
            ASSERT_EQ(::chown("shared", FOLDER_OWNER, FOLDER_OWNER), 0);
            ASSERT_EQ(::chmod("shared", 01777), 0);
            const std::string link = std::string("shared/") + place.link;
            fs::create_symlink(place.target, link);
            ASSERT_EQ(::lchown(link.c_str(), owner.owner, owner.owner), 0);
            fs::create_symlink("shared/dirlink", "via");
            std::string error;
            const bool written = WriteFileAtomically(place.name, NEW_BYTES, error);
            EXPECT_EQ(written, owner.followed) << what << ": " << error;
            EXPECT_EQ(ReadBytes("real/M.KVX"), owner.followed ? NEW_BYTES : OLD_BYTES) << what;
            if (!owner.followed) {
                const std::string words =
                    "in a shared folder (sticky, writable by all) that belongs to neither this "
                    "user nor the folder's owner, so it is not followed";
                EXPECT_EQ(error, std::string(place.name) == link
                                     ? "it is a symbolic link " + words
                                     : "it leads through the symbolic link " + link +
                                           ", which is " + words)
                    << what;
            }
            EXPECT_EQ(TemporariesIn("real"), std::vector<std::string>{}) << what;
            EXPECT_EQ(TemporariesIn("shared"), std::vector<std::string>{}) << what;
        }
    }
}

// Every folder the writer opens it lets go through the same operations,
// on every way a write ends, so that a test (or a system) that holds
// folders in its own way sees each one closed.
class CountingFolders : public FileOperations {
public:
    int opened = 0;
    int closed = 0;
    int OpenStartFolder(const std::string& root, platform::Folder& folder) override {
        return Count(FileOperations::OpenStartFolder(root, folder));
    }
    int OpenFolderAt(const platform::Folder& in, const std::string& part,
                     platform::Folder& sub) override {
        return Count(FileOperations::OpenFolderAt(in, part, sub));
    }
    void CloseFolder(platform::Folder& folder) override {
        ++closed;
        FileOperations::CloseFolder(folder);
    }
    int Write(platform::FileHandle file, const void* data, std::size_t size,
              std::size_t& written) override {
        if (failWrite) return ENOSPC;
        return FileOperations::Write(file, data, size, written);
    }
    bool failWrite = false;

private:
    int Count(int result) {
        if (result == 0) ++opened;
        return result;
    }
};

TEST(AtomicFile, EveryFolderOpenedIsLetGoThroughTheOperations) {
    const struct {
        const char* what;
        const char* name;
        bool failWrite;
        bool written;
    } cases[] = {
        {"a new file", "out/sub/N.KVX", false, true},
        {"a replacement", "out/sub/M.KVX", false, true},
        {"a folder refused", "out/sub", false, false},
        {"a failed write", "out/sub/M.KVX", true, false},
        {"through a link to a folder", "link/M.KVX", false, true},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        fs::create_directories("out/sub");
        Put("out/sub/M.KVX", OLD_BYTES);
        std::error_code noLinks;  // Windows under wine makes none
        fs::create_directory_symlink("out/sub", "link", noLinks);
        if (noLinks && std::string(c.name).starts_with("link")) continue;
        CountingFolders ops;
        ops.failWrite = c.failWrite;
        std::string error;
        EXPECT_EQ(WriteFileAtomically(c.name, NEW_BYTES, error, {false, &ops, {}, nullptr}),
                  c.written)
            << c.what << ": " << error;
        EXPECT_GT(ops.opened, 0) << c.what;
        EXPECT_EQ(ops.closed, ops.opened) << c.what;
    }
    // Folders made, and a folder asked whether it tells case apart.
    ScratchFolder folder;
    CountingFolders ops;
    std::string error;
    EXPECT_TRUE(MakeFolders("made/a/b", error, &ops)) << error;
    EXPECT_TRUE(fs::is_directory("made/a/b"));
    bool tells = false;
    EXPECT_TRUE(TellsCaseApart("made/a", tells, error, &ops)) << error;
    EXPECT_EQ(ops.closed, ops.opened);
    EXPECT_EQ(TemporariesIn("made/a"), std::vector<std::string>{});
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST(AtomicFile, AFolderWalkedForOneFileIsWalkedAgainOnlyWhenItsNameLeadsElsewhere) {
    ScratchFolder folder;
    fs::create_directories("out/sub");
    fs::create_directory("elsewhere");
    const std::size_t openBefore = OpenDescriptors();
    auto held = std::make_unique<HeldFolders>();
    CountingFolders ops;
    AtomicWriteOptions options{false, &ops, {}, nullptr};
    options.folders = held.get();
    std::string error;
    ASSERT_TRUE(WriteFileAtomically("out/sub/A.KVX", NEW_BYTES, error, options)) << error;
    const int firstWalk = ops.opened;
    EXPECT_GT(firstWalk, 0);
    // The next file of that folder starts where the first one's walk ended.
    ASSERT_TRUE(WriteFileAtomically("out/sub/B.KVX", NEW_BYTES, error, options)) << error;
    EXPECT_EQ(ops.opened, firstWalk);
    // The name now leads to another folder: walked again, and written there.
    fs::rename("out/sub", "out/old");
    fs::create_directory_symlink("../elsewhere", "out/sub");
    ASSERT_TRUE(WriteFileAtomically("out/sub/C.KVX", NEW_BYTES, error, options)) << error;
    EXPECT_GT(ops.opened, firstWalk);
    EXPECT_EQ(ReadBytes("elsewhere/C.KVX"), NEW_BYTES);
    EXPECT_FALSE(fs::exists("out/old/C.KVX"));
    EXPECT_EQ(ReadBytes("out/old/B.KVX"), NEW_BYTES);
    EXPECT_EQ(TemporariesIn("elsewhere"), std::vector<std::string>{});
    // What the walks held is let go with the held folders.
    held.reset();
    EXPECT_EQ(OpenDescriptors(), openBefore);
}

// A folder moved away, or removed with what it held (its files and the
// temporary), while its file is written: the write fails with words that
// say so, and no temporary is left where the folder went.
class FolderMover : public FileOperations {
public:
    explicit FolderMover(bool remove) : remove_(remove) {}
    int Close(platform::FileHandle& file) override {
        if (remove_) {
            fs::remove_all("out");
        } else {
            fs::rename("out", "moved");
        }
        return FileOperations::Close(file);
    }

private:
    bool remove_;
};

TEST(AtomicFile, AFolderMovedAwayKeepsNoTemporary) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "moved");
        ScratchFolder folder;
        fs::create_directory("out");
        Put("out/M.KVX", OLD_BYTES);
        FolderMover ops(removed);
        std::string error;
        EXPECT_FALSE(
            WriteFileAtomically("out/M.KVX", NEW_BYTES, error, {false, &ops, {}, nullptr}));
        EXPECT_EQ(error, "its folder was moved or removed while it was written");
        if (!removed) {
            EXPECT_EQ(ReadBytes("moved/M.KVX"), OLD_BYTES);
            EXPECT_EQ(TemporariesIn("moved"), std::vector<std::string>{});
        }
        EXPECT_FALSE(fs::exists("out"));
        EXPECT_EQ(folder.Names(), std::vector<std::string>(removed ? 0 : 1, "moved"));
    }
}

// The target's folder swapped for a link to another folder after the name
// was checked: before the temporary is made (at Create), just before the
// last look (at Close), or between that look and the rename (at Replace). The new file lands in the
// folder that was checked or nowhere; never in the folder the link leads to.
class FolderSwapper : public FileOperations {
public:
    Step at = Step::Close;

    int CreateTemporary(const platform::Folder& folder, const std::string& leafPrefix, bool newFile,
                        platform::FileHandle& file, std::string& leaf, int& watched) override {
        if (at == Step::Create) Swap();
        return FileOperations::CreateTemporary(folder, leafPrefix, newFile, file, leaf, watched);
    }
    int Close(platform::FileHandle& file) override {
        if (at == Step::Close) Swap();
        return FileOperations::Close(file);
    }
    int Replace(const platform::Folder& folder, const std::string& from,
                const std::string& to) override {
        if (at == Step::Replace) Swap();
        return FileOperations::Replace(folder, from, to);
    }

private:
    static void Swap() {
        fs::rename("out", "checked");
        fs::create_directory_symlink("elsewhere", "out");
    }
};

TEST(AtomicFile, AFolderSwappedForALinkIsNotWhereTheFileGoes) {
    const struct {
        const char* when;
        Step at;
        bool written;  // into the checked folder
    } cases[] = {{"before the temporary is made", Step::Create, false},
                 {"before the last look", Step::Close, false},
                 {"between the last look and the rename", Step::Replace, true}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        fs::create_directory("out");
        Put("out/M.KVX", OLD_BYTES);
        fs::create_directory("elsewhere");
        Put("elsewhere/M.KVX", OLD_BYTES);
        FolderSwapper ops;
        ops.at = c.at;
        std::string error;
        const bool written =
            WriteFileAtomically("out/M.KVX", NEW_BYTES, error, {false, &ops, {}, nullptr});
        EXPECT_EQ(written, c.written) << c.when << ": " << error;
        if (!c.written) {
            EXPECT_EQ(error, "its folder was moved or removed while it was written") << c.when;
        }
        EXPECT_EQ(ReadBytes("checked/M.KVX"), c.written ? NEW_BYTES : OLD_BYTES) << c.when;
        EXPECT_EQ(ReadBytes("elsewhere/M.KVX"), OLD_BYTES) << c.when;
        EXPECT_EQ(TemporariesIn("checked"), std::vector<std::string>{}) << c.when;
        EXPECT_EQ(TemporariesIn("elsewhere"), std::vector<std::string>{}) << c.when;
    }
}

// Another program that writes the file while it is being replaced: its
// write lands just before the rename.
class WriterAlongside : public FileOperations {
public:
    int Close(platform::FileHandle& file) override {
        writer::WriteFile("M.KVX", OLD_BYTES);  // rewrites in place: a new size and time
        return FileOperations::Close(file);
    }
};

TEST(AtomicFile, AnInputChangedBeforeItIsReplacedIsLeftAsTheOtherProgramMadeIt) {
    ScratchFolder folder;
    Put("M.KVX", NEW_BYTES);
    OutputStep step;
    const std::size_t input = step.AddInput("M.KVX");
    std::string error;
    ASSERT_EQ(step.AddOutput("M.KVX", input, true, error), OutputStep::Refusal::None) << error;
    WriterAlongside ops;
    EXPECT_FALSE(
        step.Write("M.KVX", Bytes{4, 4, 4, 4, 4, 4, 4}, error, {false, &ops, {}, nullptr}));
    EXPECT_EQ(error,
              "it was changed by another program after it was read; left as that program "
              "made it");
    EXPECT_EQ(ReadBytes("M.KVX"), OLD_BYTES);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"});
    // Unchanged, it is replaced.
    OutputStep again;
    const std::size_t read = again.AddInput("M.KVX");
    ASSERT_EQ(again.AddOutput("M.KVX", read, true, error), OutputStep::Refusal::None) << error;
    EXPECT_TRUE(again.Write("M.KVX", NEW_BYTES, error)) << error;
    EXPECT_EQ(ReadBytes("M.KVX"), NEW_BYTES);
}

// Another run replaced the model, and the file system gave its new file
// the number another input's file had (freed as that run replaced it
// too): the refusal says the model was changed, not that it is that input.
class ReusedNumber : public FileOperations {
public:
    platform::FileInfo other;
    int InspectAt(const platform::Folder& in, const std::string& part,
                  platform::FileInfo& info) override {
        const int e = FileOperations::InspectAt(in, part, info);
        if (e == 0 && part == "A.KVX" && closed_) {
            info.device = other.device;
            info.inode = other.inode;
        }
        return e;
    }
    int Close(platform::FileHandle& file) override {
        closed_ = true;
        return FileOperations::Close(file);
    }

private:
    bool closed_ = false;
};

TEST(AtomicFile, AModelReplacedMeanwhileIsSaidChangedWhateverItsNewNumber) {
    ScratchFolder folder;
    Put("A.KVX", NEW_BYTES);
    Put("B.KVX", OLD_BYTES);
    OutputStep step;
    const std::size_t a = step.AddInput("A.KVX");
    step.AddInput("B.KVX");
    std::string error;
    ASSERT_EQ(step.AddOutput("A.KVX", a, true, error), OutputStep::Refusal::None) << error;
    ReusedNumber ops;
    ASSERT_EQ(platform::InspectPath("B.KVX", true, ops.other), 0);
    EXPECT_FALSE(step.Write("A.KVX", OLD_BYTES, error, {false, &ops, {}, nullptr}));
    EXPECT_EQ(error,
              "it was changed by another program after it was read; left as that program "
              "made it");
    EXPECT_EQ(ReadBytes("A.KVX"), NEW_BYTES);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"A.KVX", "B.KVX"}));
}

// Changed after the run began but before it was read: what was read is
// what the replacement is made from, so it is the file as read that must
// still be there; a change after the read is still refused.
TEST(AtomicFile, AnInputIsHeldToTheFileAsItWasRead) {
    ScratchFolder folder;
    for (const bool changedAfterRead : {false, true}) {
        SCOPED_TRACE(changedAfterRead ? "changed after the read" : "changed before the read");
        Put("M.KVX", NEW_BYTES);
        OutputStep step;
        const std::size_t input = step.AddInput("M.KVX");
        writer::WriteFile("M.KVX", OLD_BYTES);  // rewritten in place: a new size and time
        std::vector<std::uint8_t> read;
        platform::ReadFault fault;
        platform::FileInfo readAs;
        ASSERT_TRUE(platform::ReadWholeFile("M.KVX", read, fault, nullptr, &readAs));
        std::string error;
        ASSERT_EQ(step.AddOutput("M.KVX", input, true, error), OutputStep::Refusal::None) << error;
        WriterAlongside ops;
        const AtomicWriteOptions options{false, changedAfterRead ? &ops : nullptr, {}, nullptr};
        EXPECT_EQ(step.Write("M.KVX", NEW_BYTES, error, options, &readAs), !changedAfterRead)
            << error;
        EXPECT_EQ(ReadBytes("M.KVX"), changedAfterRead ? OLD_BYTES : NEW_BYTES);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"});
    }
}

TEST(AtomicFile, ExtendedAttributesPassToTheReplacement) {
    ScratchFolder folder;
    Put("M.KVX", OLD_BYTES);
    const char value[] = "kept";
    if (::setxattr("M.KVX", "user.kvx-test", value, sizeof value, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    }
    std::string error;
    std::string warning;
    ASSERT_TRUE(WriteFileAtomically("M.KVX", NEW_BYTES, error, {false, nullptr, {}, &warning}))
        << error;
    EXPECT_EQ(warning, "");
    char back[16] = {};
    EXPECT_EQ(::getxattr("M.KVX", "user.kvx-test", back, sizeof back),
              static_cast<ssize_t>(sizeof value));
    EXPECT_STREQ(back, value);
}

}  // namespace
}  // namespace kvx
