// The file operations on POSIX systems.
#include <fcntl.h>
#include <kvx/io/internal/system_calls.h>
#include <kvx/io/internal/temporary_names.h>
#include <kvx/io/internal/temporary_watch.h>
#include <kvx/io/platform_file.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kvx::platform {

namespace {

#ifdef O_PATH
constexpr int FOLDER_ONLY = O_PATH;
#else
// Without O_PATH a folder is held open for reading.
constexpr int FOLDER_ONLY = O_RDONLY;
#endif

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    return FileKind::Other;
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct stat& s, FileInfo& info) {
    info = {};
    info.kind = KindOf(s.st_mode);
    info.size = static_cast<std::uint64_t>(s.st_size);
    info.device = static_cast<std::uint64_t>(s.st_dev);
    info.inode = static_cast<std::uint64_t>(s.st_ino);
    info.links = static_cast<std::uint64_t>(s.st_nlink);
    info.mode = static_cast<std::uint32_t>(s.st_mode & 07777);
    info.owner = static_cast<std::uint32_t>(s.st_uid);
    info.group = static_cast<std::uint32_t>(s.st_gid);
    info.readOnly = (s.st_mode & 0222) == 0;
    info.modified = Nanoseconds(s.st_mtim);
    info.changed = Nanoseconds(s.st_ctim);
}

int Fd(FileHandle file) { return static_cast<int>(file); }

// readlinkat into a buffer that grows until the whole target fits.
int ReadLinkAt(int folder, const char* name, std::string& target) {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Whether the system must be asked if this process may write to a file its
// bits do not make read-only. Not for its owner with the owner's write bit:
// the owner's bits alone decide for the owner (an ACL's owner entry is
// those bits), so the answer is known.
bool MustAskAboutWriting(const FileInfo& info) {
    if (info.readOnly) return false;
    return info.owner != static_cast<std::uint32_t>(::geteuid()) || (info.mode & 0200) == 0;
}

// Each temporary's name in its folder, and the folder's descriptor: the
// handler removes it where the folder is now, moved or not.
// A temporary is watched by its folder and its leaf name, which the system
// holds to NAME_MAX bytes; a longer one could not be created anyway.
constexpr std::size_t LEAF_SIZE = NAME_MAX + 1;
char watchedPath[watch::SLOTS][LEAF_SIZE];
int watchedFolder[watch::SLOTS];

// The mask from before a thread's outermost block, given back when it
// ends: a caller that had blocked the signals itself keeps them blocked.
thread_local sigset_t maskBeforeBlock;
thread_local int blockDepth = 0;

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::size_t RootLength(const std::string& path) { return IsAbsolute(path) ? 1 : 0; }

int OpenForReading(const std::string& path, FileHandle& file) {
    if (path.empty()) return ENOENT;
    // Not blocking: opening a FIFO would otherwise wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    file = fd;
    return 0;
}

int Inspect(FileHandle file, FileInfo& info) {
    struct stat s {};
    if (::fstat(Fd(file), &s) != 0) return errno;
    Fill(s, info);
    return 0;
}

int InspectStandardStream(int which, FileInfo& info) {
    struct stat s {};
    if (const int e = system::StandardStreamStatus(which, s)) return e;
    Fill(s, info);
    return 0;
}

int InspectPath(const std::string& path, bool followLinks, FileInfo& info) {
    if (path.empty()) return ENOENT;
    struct stat s {};
    if ((followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) return errno;
    Fill(s, info);
    if (info.kind == FileKind::Regular && MustAskAboutWriting(info) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        info.readOnly = true;
    }
    return 0;
}

int LinkTarget(const std::string& path, std::string& target) {
    return ReadLinkAt(AT_FDCWD, path.c_str(), target);
}

int Read(FileHandle file, void* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (true) {
        const ssize_t n = ::read(Fd(file), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int OpenStartFolder(const std::string& root, Folder& folder) {
    const int fd = ::open(root.empty() ? "." : root.c_str(), FOLDER_ONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    folder.handle = fd;
    folder.path = root;
    return 0;
}

std::string NameIn(const Folder& folder, const std::string& leaf) {
    return names::Join(folder.path, leaf, !folder.path.empty() && folder.path.back() == '/');
}

int OpenFolderAt(const Folder& in, const std::string& part, Folder& sub) {
    // O_PATH: a folder that may be searched but not read can still be
    // passed through, as the kernel's own lookup passes through it.
    const int fd =
        ::openat(Fd(in.handle), part.c_str(), FOLDER_ONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    sub.handle = fd;
    sub.path = NameIn(in, part);
    return 0;
}

int InspectAt(const Folder& in, const std::string& part, FileInfo& info) {
    struct stat s {};
    if (::fstatat(Fd(in.handle), part.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    Fill(s, info);
    if (info.kind == FileKind::Regular && MustAskAboutWriting(info) &&
        ::faccessat(Fd(in.handle), part.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        info.readOnly = true;
    }
    return 0;
}

int LinkTargetAt(const Folder& in, const std::string& part, std::string& target) {
    return ReadLinkAt(Fd(in.handle), part.c_str(), target);
}

int InspectFolder(const Folder& folder, FileInfo& info) { return Inspect(folder.handle, info); }

void CloseFolder(Folder& folder) {
    if (folder.handle != NO_FILE) ::close(Fd(folder.handle));
    folder.handle = NO_FILE;
}

int CreateTemporary(const Folder& folder, const std::string& leafPrefix, bool newFile,
                    FileHandle& file, std::string& leaf, int& watched) {
    watched = -1;
    // Blocked from before the name is recorded until the file exists and
    // the record says so: a handler on this thread would wait forever.
    BlockSignals();
    const int slot = watch::Claim();
    if (slot < 0) {
        UnblockSignals();
        return watch::ending.load() ? EINTR : EMFILE;
    }
    int result = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = leafPrefix + names::RandomSuffix();
        if (name.size() >= LEAF_SIZE) {
            result = ENAMETOOLONG;
            break;
        }
        std::memcpy(watchedPath[slot], name.c_str(), name.size() + 1);
        watchedFolder[slot] = Fd(folder.handle);
        // O_EXCL: the name cannot be taken over by a link planted beforehand.
        // A new file takes the creation mask (and a folder's default ACL)
        // from the kernel; a replacement starts private and is given the
        // mode of the file it replaces.
        const int fd = ::openat(Fd(folder.handle), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFile ? 0666 : 0600);
        if (fd < 0) {
            result = errno;
            if (result == EEXIST) continue;
            break;
        }
        watch::state[slot].store(watch::WATCHED);
        watched = slot;
        file = fd;
        leaf = std::move(name);  // a move cannot fail once the file exists
        UnblockSignals();
        return 0;
    }
    watch::state[slot].store(watch::FREE);
    UnblockSignals();
    return result;
}

int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (true) {
        const ssize_t n = ::write(Fd(file), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        written = static_cast<std::size_t>(n);
        return 0;
    }
}

int FlushToDisk(FileHandle file) { return system::SyncToDisk(Fd(file)); }

int FlushAllToDisk(std::span<const FileHandle> files) {
#ifdef __linux__
    // One flush per file system: the files of a batch are mostly on one.
    std::vector<dev_t> done;
    for (const FileHandle file : files) {
        struct stat s {};
        if (::fstat(Fd(file), &s) != 0) return errno;
        bool seen = false;
        for (const dev_t d : done) seen = seen || d == s.st_dev;
        if (seen) continue;
        done.push_back(s.st_dev);
        if (::syncfs(Fd(file)) != 0) return errno;
    }
    return 0;
#else
    for (const FileHandle file : files) {
        if (const int e = FlushToDisk(file)) return e;
    }
    return 0;
#endif
}

// A call the file system does not offer, or refuses for every file: what
// it would set cannot be kept there.
bool NotOffered(int code) {
    return code == EPERM || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

int KeepOwnerAndMode(FileHandle file, const std::string&, const FileInfo& like, bool& ownerKept,
                     bool& modeKept) {
    // The owner first: changing it clears the set-id bits.
    ownerKept = ::fchown(Fd(file), like.owner, like.group) == 0;
    if (!ownerKept) {
        // A user may still give their file a group they belong to.
        if (::fchown(Fd(file), static_cast<uid_t>(-1), like.group) != 0 && !NotOffered(errno)) {
            return errno;
        }
    }
    const mode_t mode = ownerKept ? like.mode : (like.mode & ~mode_t{06000});
    modeKept = ::fchmod(Fd(file), mode) == 0;
    if (!modeKept && !NotOffered(errno)) return errno;
    if (!ownerKept || !modeKept) {
        // A file system that gives every file one owner and one mode may
        // give the file those it replaces had: then nothing is lost.
        struct stat s {};
        if (::fstat(Fd(file), &s) == 0) {
            ownerKept = ownerKept || (s.st_uid == like.owner && s.st_gid == like.group);
            modeKept = modeKept || (s.st_mode & 07777) == mode;
        }
    }
    return 0;
}

int Close(FileHandle& file) {
    const int result = ::close(Fd(file));
    file = NO_FILE;
    // After EINTR the descriptor is gone on Linux; the data is judged by fsync.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int Replace(const Folder& folder, const std::string& from, const std::string& to) {
    const int fd = Fd(folder.handle);
    return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? 0 : errno;
}

int Duplicate(FileHandle file, FileHandle& copy) {
    const int fd = ::fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    copy = fd;
    return 0;
}

int RemoveOpenFile(FileHandle file) {
#ifdef __linux__
    const std::string link = "/proc/self/fd/" + std::to_string(Fd(file));
    std::string now;
    if (const int e = LinkTarget(link, now)) return e;
    // A removed file's name ends in " (deleted)": nothing is left to remove.
    if (now.ends_with(" (deleted)")) return 0;
    return ::unlink(now.c_str()) == 0 ? 0 : errno;
#else
    (void)file;
    return ENOTSUP;
#endif
}

int Remove(const Folder& folder, const std::string& leaf) {
    return ::unlinkat(Fd(folder.handle), leaf.c_str(), 0) == 0 ? 0 : errno;
}

int FlushFolder(const Folder& folder) {
    // The held descriptor only names the folder; one that can be flushed
    // is opened through it, so it is the same folder.
    const int fd = ::openat(Fd(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this process may write to but not read cannot be opened; and
    // some file systems cannot flush a folder. Nothing more can be done then.
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int result = system::SyncToDisk(fd);
    if (result == EINVAL || result == ENOTSUP) result = 0;
    ::close(fd);
    return result;
}

int MakeFolderAt(const Folder& in, const std::string& part) {
    // As a new file, the creation mask and a default ACL decide its bits.
    return ::mkdirat(Fd(in.handle), part.c_str(), 0777) == 0 ? 0 : errno;
}

std::uint32_t EffectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

void RemoveWatchedTemporaries() noexcept {
    // No temporary is created from here on, and none being created is missed.
    watch::ending.store(true);
    watch::WaitForPending();
    for (std::size_t k = 0; k < watch::SLOTS; ++k) {
        if (watch::state[k].load() == watch::WATCHED) {
            ::unlinkat(watchedFolder[k], watchedPath[k], 0);
        }
    }
}

void BlockSignals() {
    // Every signal, not only those a program ends on: which ones have a
    // handler that removes the temporaries is the program's choice.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    if (blockDepth++ == 0) maskBeforeBlock = previous;
}

void UnblockSignals() {
    if (blockDepth == 0 || --blockDepth != 0) return;
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeBlock, nullptr);
}

}  // namespace kvx::platform
