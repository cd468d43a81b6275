#include <kvx/io/platform_file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvx::platform {

namespace {

// Where the temporary file's name waits for a signal handler.
constexpr std::size_t WATCHED_SIZE = 4352;

// Every thread may have a temporary file at once (kvx -j writes from each
// job): one slot per file, the name written before the slot is marked
// watched, so that a handler on any thread sees only whole names. The
// names live in zeroed static storage, which costs memory only once used.
constexpr std::size_t WATCH_SLOTS = 1024;
enum SlotState : int { FREE, CLAIMED, WATCHED };
std::atomic<int> slotState[WATCH_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");
thread_local int watchedSlot = -1;
// How many slots are watched; changed under the lock.
std::mutex watchLock;
std::size_t watchedCount = 0;

const char RANDOM_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomSuffix() {
    // One per thread: jobs make their temporary files at once.
    thread_local std::mt19937_64 generator(std::random_device{}());
    std::string suffix(6, 'A');
    for (char& c : suffix) c = RANDOM_LETTERS[generator() % (sizeof RANDOM_LETTERS - 1)];
    return suffix;
}

std::string Join(const std::string& folder, const std::string& leaf) {
    if (folder.empty()) return leaf;
    return IsSeparator(folder.back()) ? folder + leaf : folder + "/" + leaf;
}

}  // namespace

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
#else
    return !path.empty() && path[0] == '/';
#endif
}

std::string ErrorText(int code) { return std::strerror(code); }

#ifdef _WIN32

namespace {

int FromWindows(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        default:
            return EIO;
    }
}

int LastError() { return FromWindows(::GetLastError()); }

// Windows says "path not found" both for a missing folder and for a file
// where a folder should be; POSIX tells them apart (ENOENT, ENOTDIR), and
// so do the messages here. The first part of the path that is missing or
// is not a folder decides.
int MissingOrNotFolder(const std::wstring& path) {
    for (std::size_t at = path.find_first_of(L"/\\"); at != std::wstring::npos;
         at = path.find_first_of(L"/\\", at + 1)) {
        const std::wstring part = path.substr(0, at);
        // The root, a drive ("C:") or a doubled separator: nothing to look at.
        if (part.empty() || part.back() == L':' || part.back() == L'/' || part.back() == L'\\')
            continue;
        const DWORD attributes = ::GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    }
    return ENOENT;
}

// LastError for a call on path, with ENOENT told apart from ENOTDIR.
int PathError(const std::wstring& path) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)
        return MissingOrNotFolder(path);
    return FromWindows(error);
}

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool Widen(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                        static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), n);
    return true;
}

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileKind KindOf(HANDLE h, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    switch (::GetFileType(h)) {
        case FILE_TYPE_DISK:
            return FileKind::Regular;
        case FILE_TYPE_CHAR:
            return FileKind::Device;
        case FILE_TYPE_PIPE:
            return FileKind::Pipe;
        default:
            return FileKind::Other;
    }
}

bool IsWideSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The parts of a name between its separators.
std::vector<std::wstring> Parts(const std::wstring& name) {
    std::vector<std::wstring> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = name.find_first_of(L"/\\", at);
        parts.push_back(name.substr(at, next == std::wstring::npos ? next : next - at));
        if (next == std::wstring::npos) return parts;
        at = next + 1;
    }
}

// Windows drops the blanks and dots that end a part of a name ("A.KVX. "
// opens A.KVX) unless the name is a full \\?\ one, which is taken as it
// is. A name with such a part is made into one, "." and ".." resolved here
// as Windows would have; any other name is left to Windows.
std::wstring AsTyped(const std::wstring& wide) {
    const std::vector<std::wstring> typed = Parts(wide);
    if (std::none_of(typed.begin(), typed.end(), [](const std::wstring& part) {
            return !part.empty() && part != L"." && part != L".." &&
                   (part.back() == L' ' || part.back() == L'.');
        })) {
        return wide;
    }
    const bool rooted = IsWideSeparator(wide[0]);
    const bool drive = wide.size() >= 3 && wide[1] == L':' && IsWideSeparator(wide[2]);
    // \\server\share and \\?\ names, and C:name (from that drive's own
    // current folder), are left as they are.
    if ((rooted && wide.size() >= 2 && IsWideSeparator(wide[1])) ||
        (!drive && wide.size() >= 2 && wide[1] == L':')) {
        return wide;
    }
    std::wstring base;
    if (!drive) {
        const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
        if (n == 0) return wide;
        base.resize(n);
        base.resize(::GetCurrentDirectoryW(n, base.data()));
        if (base.size() < 3 || base[1] != L':') return wide;
        // A name from the root: the current folder's drive and no more.
        if (rooted) base.resize(2);
    }
    std::vector<std::wstring> kept;
    for (const std::wstring& part : Parts(base + L"\\" + wide)) {
        if (part == L"..") {
            if (kept.size() > 1) kept.pop_back();
        } else if (!part.empty() && part != L".") {
            kept.push_back(part);
        }
    }
    std::wstring full = L"\\\\?";
    for (const std::wstring& part : kept) full += L"\\" + part;
    return full;
}

int OpenW(const std::string& path, DWORD access, DWORD flags, HANDLE& h) {
    std::wstring wide;
    if (!Widen(path, wide) || wide.empty()) return path.empty() ? ENOENT : EINVAL;
    h = ::CreateFileW(AsTyped(wide).c_str(), access,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? PathError(wide) : 0;
}

// The watched names, wide, as DeleteFileW takes them.
wchar_t watchedWidePath[WATCH_SLOTS][WATCHED_SIZE];

// The handlers are in place while any slot is watched; what was there
// before comes back when the last one is forgotten. Changed under the lock.
constexpr int WATCHED_SIGNALS[] = {SIGINT, SIGTERM};
using SignalHandler = void (*)(int);
std::atomic<SignalHandler> previousHandlers[2];
std::atomic<bool> installed[2];

void CtrlSignal(int signal) {
    // The files were created shareable for deletion, so they can go while open.
    for (std::size_t k = 0; k < WATCH_SLOTS; ++k) {
        if (slotState[k].load() == WATCHED) ::DeleteFileW(watchedWidePath[k]);
    }
    // Ends the program as the signal would have: the earlier handler, or
    // the default.
    SignalHandler earlier = SIG_DFL;
    for (std::size_t k = 0; k < 2; ++k) {
        if (WATCHED_SIGNALS[k] == signal && installed[k].load())
            earlier = previousHandlers[k].load();
    }
    std::signal(signal, earlier);
    std::raise(signal);
}

}  // namespace

int OpenForReading(const std::string& path, FileHandle& file) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const int e = OpenW(path, GENERIC_READ, 0, h)) return e;
    file = reinterpret_cast<FileHandle>(h);
    return 0;
}

int Inspect(FileHandle file, FileInfo& info) {
    HANDLE h = AsHandle(file);
    BY_HANDLE_FILE_INFORMATION data{};
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        info = {};
        info.kind = KindOf(h, 0);
        return 0;
    }
    if (!::GetFileInformationByHandle(h, &data)) return LastError();
    info = {};
    info.kind = KindOf(h, data.dwFileAttributes);
    info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.device = data.dwVolumeSerialNumber;
    info.inode = (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
    info.links = data.nNumberOfLinks;
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.mode = info.readOnly ? 0444 : 0666;
    return 0;
}

int InspectPath(const std::string& path, bool followLinks, FileInfo& info) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const int e = OpenW(path, 0, followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, h)) return e;
    const int e = Inspect(reinterpret_cast<FileHandle>(h), info);
    ::CloseHandle(h);
    return e;
}

int LinkTarget(const std::string&, std::string&) {
    // Replacing goes through the name itself here.
    return EINVAL;
}

int Read(FileHandle file, void* data, std::size_t size, std::size_t& got) {
    got = 0;
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!::ReadFile(AsHandle(file), data, ask, &n, nullptr)) return LastError();
    got = n;
    return 0;
}

int CreateTemporary(const std::string& folder, const std::string& leafPrefix, FileHandle& file,
                    std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = Join(folder, leafPrefix + RandomSuffix());
        std::wstring wide;
        if (!Widen(name, wide)) return EINVAL;
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const int e = PathError(wide);
            if (e == EEXIST) continue;
            return e;
        }
        file = reinterpret_cast<FileHandle>(h);
        path = std::move(name);  // a move cannot fail once the file exists
        return 0;
    }
    return EEXIST;
}

int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) {
    written = 0;
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!::WriteFile(AsHandle(file), data, ask, &n, nullptr)) return LastError();
    written = n;
    return 0;
}

int FlushToDisk(FileHandle file) { return ::FlushFileBuffers(AsHandle(file)) ? 0 : LastError(); }

int KeepOwnerAndMode(FileHandle file, const std::string&, const FileInfo& like, bool& ownerKept) {
    ownerKept = true;
    if (!like.readOnly) return 0;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(AsHandle(file), FileBasicInfo, &basic, sizeof basic))
        return LastError();
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return ::SetFileInformationByHandle(AsHandle(file), FileBasicInfo, &basic, sizeof basic)
               ? 0
               : LastError();
}

int GiveNewFileMode(FileHandle, const std::string&) { return 0; }

int Close(FileHandle& file) {
    const bool ok = ::CloseHandle(AsHandle(file)) != 0;
    file = NO_FILE;
    return ok ? 0 : LastError();
}

int Replace(const std::string& from, const std::string& to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!Widen(from, wideFrom) || !Widen(to, wideTo)) return EINVAL;
    // A read-only target refuses to be replaced; the caller has decided it may be.
    const DWORD attributes = ::GetFileAttributesW(wideTo.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) ::SetFileAttributesW(wideTo.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    const int e = LastError();
    if (readOnly) ::SetFileAttributesW(wideTo.c_str(), attributes);
    return e;
}

int Remove(const std::string& path) {
    std::wstring wide;
    if (!Widen(path, wide)) return EINVAL;
    return ::DeleteFileW(wide.c_str()) ? 0 : LastError();
}

// MOVEFILE_WRITE_THROUGH has already made the replacement durable.
int FlushFolder(const std::string&) { return 0; }

std::uint32_t EffectiveUser() { return 0; }

void BlockEndingSignals() {}
void UnblockEndingSignals() {}

namespace {

bool StoreWatchedName(std::size_t slot, const std::string& path) {
    std::wstring wide;
    if (!Widen(path, wide) || wide.size() >= WATCHED_SIZE) return false;
    std::memcpy(watchedWidePath[slot], wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return true;
}

void InstallEndingHandlers() {
    for (std::size_t k = 0; k < 2; ++k) {
        const SignalHandler previous = std::signal(WATCHED_SIGNALS[k], CtrlSignal);
        // An ignored signal stays ignored: it ends nothing.
        if (previous == SIG_IGN || previous == SIG_ERR) {
            if (previous == SIG_IGN) std::signal(WATCHED_SIGNALS[k], SIG_IGN);
            continue;
        }
        previousHandlers[k].store(previous);
        installed[k].store(true);
    }
}

void RestoreEndingHandlers() {
    for (std::size_t k = 0; k < 2; ++k) {
        if (!installed[k].load()) continue;
        std::signal(WATCHED_SIGNALS[k], previousHandlers[k].load());
        installed[k].store(false);
    }
}

}  // namespace

#else  // POSIX

namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    return FileKind::Other;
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
}

int Fd(FileHandle file) { return static_cast<int>(file); }

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

char watchedPath[WATCH_SLOTS][WATCHED_SIZE];

// The handlers in place while any slot is watched, and what was there before.
struct sigaction previousActions[3];
std::atomic<bool> installed[3];

void EndingSignal(int signal) {
    for (std::size_t k = 0; k < WATCH_SLOTS; ++k) {
        if (slotState[k].load() == WATCHED) ::unlink(watchedPath[k]);
    }
    // Ends the program as the signal would have: the earlier disposition,
    // raised again once this handler returns and the signal is unblocked.
    for (std::size_t k = 0; k < 3; ++k) {
        if (ENDING_SIGNALS[k] == signal && installed[k].load())
            ::sigaction(signal, &previousActions[k], nullptr);
    }
    ::raise(signal);
}

sigset_t EndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ENDING_SIGNALS) sigaddset(&set, s);
    return set;
}

}  // namespace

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

int InspectPath(const std::string& path, bool followLinks, FileInfo& info) {
    if (path.empty()) return ENOENT;
    struct stat s {};
    if ((followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) return errno;
    Fill(s, info);
    if (info.kind == FileKind::Regular && !info.readOnly &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        info.readOnly = true;
    }
    return 0;
}

int LinkTarget(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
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

int CreateTemporary(const std::string& folder, const std::string& leafPrefix, FileHandle& file,
                    std::string& path) {
    // O_EXCL: the name cannot be taken over by a link planted beforehand.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = Join(folder, leafPrefix + RandomSuffix());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        file = fd;
        path = std::move(name);  // a move cannot fail once the file exists
        return 0;
    }
    return EEXIST;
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

int FlushToDisk(FileHandle file) { return ::fsync(Fd(file)) == 0 ? 0 : errno; }

int KeepOwnerAndMode(FileHandle file, const std::string&, const FileInfo& like, bool& ownerKept) {
    // The owner first: changing it clears the set-id bits.
    ownerKept = ::fchown(Fd(file), like.owner, like.group) == 0;
    if (!ownerKept) {
        // A user may still give their file a group they belong to.
        if (::fchown(Fd(file), static_cast<uid_t>(-1), like.group) != 0 && errno != EPERM) {
            return errno;
        }
    }
    const mode_t mode = ownerKept ? like.mode : (like.mode & ~mode_t{06000});
    return ::fchmod(Fd(file), mode) == 0 ? 0 : errno;
}

int GiveNewFileMode(FileHandle file, const std::string&) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(Fd(file), 0666 & ~mask) == 0 ? 0 : errno;
}

int Close(FileHandle& file) {
    const int result = ::close(Fd(file));
    file = NO_FILE;
    // After EINTR the descriptor is gone on Linux; the data is judged by fsync.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int Replace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int FlushFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this process may write to but not read cannot be opened; and
    // some file systems cannot flush a folder. Nothing more can be done then.
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    if (result == EINVAL || result == ENOTSUP) result = 0;
    ::close(fd);
    return result;
}

std::uint32_t EffectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

namespace {
// The mask from before a thread's outermost block, given back when it
// ends: a caller that had blocked the signals itself keeps them blocked.
thread_local sigset_t maskBeforeBlock;
thread_local int blockDepth = 0;
}  // namespace

void BlockEndingSignals() {
    const sigset_t set = EndingSet();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    if (blockDepth++ == 0) maskBeforeBlock = previous;
}

void UnblockEndingSignals() {
    if (blockDepth == 0 || --blockDepth != 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ENDING_SIGNALS) {
        if (sigismember(&maskBeforeBlock, s) == 0) sigaddset(&set, s);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

namespace {

bool StoreWatchedName(std::size_t slot, const std::string& path) {
    if (path.size() >= WATCHED_SIZE) return false;
    std::memcpy(watchedPath[slot], path.c_str(), path.size() + 1);
    return true;
}

void InstallEndingHandlers() {
    for (std::size_t k = 0; k < 3; ++k) {
        struct sigaction action {};
        action.sa_handler = EndingSignal;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        ::sigaction(ENDING_SIGNALS[k], nullptr, &previous);
        // An ignored signal stays ignored: it ends nothing.
        if (previous.sa_handler == SIG_IGN) continue;
        previousActions[k] = previous;
        installed[k].store(true);
        ::sigaction(ENDING_SIGNALS[k], &action, nullptr);
    }
}

void RestoreEndingHandlers() {
    for (std::size_t k = 0; k < 3; ++k) {
        if (!installed[k].load()) continue;
        ::sigaction(ENDING_SIGNALS[k], &previousActions[k], nullptr);
        installed[k].store(false);
    }
}

}  // namespace

#endif

// The same on both systems: a slot per thread, and the handlers in place
// from the first watched file to the last forgotten one.
bool WatchTemporary(const std::string& path) {
    if (watchedSlot >= 0) return false;
    std::size_t slot = 0;
    for (int expected = FREE; slot < WATCH_SLOTS; ++slot, expected = FREE) {
        if (slotState[slot].compare_exchange_strong(expected, CLAIMED)) break;
    }
    if (slot == WATCH_SLOTS) return false;
    if (!StoreWatchedName(slot, path)) {
        slotState[slot].store(FREE);
        return false;
    }
    slotState[slot].store(WATCHED);
    watchedSlot = static_cast<int>(slot);
    const std::lock_guard<std::mutex> hold(watchLock);
    if (watchedCount++ == 0) InstallEndingHandlers();
    return true;
}

void ForgetTemporary() {
    if (watchedSlot < 0) return;
    slotState[watchedSlot].store(FREE);
    watchedSlot = -1;
    const std::lock_guard<std::mutex> hold(watchLock);
    if (--watchedCount == 0) RestoreEndingHandlers();
}

}  // namespace kvx::platform
