// The file operations on Windows: paths are UTF-8 here and widened at the
// system call; errors are mapped to the nearest errno value.
#include <kvx/io/internal/temporary_names.h>
#include <kvx/io/internal/temporary_watch.h>
#include <kvx/io/platform_file.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace kvx::platform {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const std::string& path) {
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
}

std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') {
        // "C:" alone is the drive's working folder, not its root.
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // A share: its server and its name are the root.
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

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
// A name that does not fit cannot be watched, and is not created: the
// longest path Windows takes without \\?\, and room for the temporary's suffix.
constexpr std::size_t NAME_SIZE = 4352;
wchar_t watchedWidePath[watch::SLOTS][NAME_SIZE];

std::int64_t Ticks(const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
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
    info.modified = Ticks(data.ftLastWriteTime);
    info.changed = info.modified;
    return 0;
}

int InspectPath(const std::string& path, bool followLinks, FileInfo& info) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const int e = OpenW(path, 0, followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, h)) return e;
    const int e = Inspect(reinterpret_cast<FileHandle>(h), info);
    ::CloseHandle(h);
    return e;
}

int InspectStandardStream(int which, FileInfo& info) {
    const DWORD id = which == 0   ? STD_INPUT_HANDLE
                     : which == 1 ? STD_OUTPUT_HANDLE
                                  : STD_ERROR_HANDLE;
    const HANDLE h = ::GetStdHandle(id);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return EBADF;
    return Inspect(reinterpret_cast<FileHandle>(h), info);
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

// Windows walks names itself: a Folder is its name, and a name in it is
// that name joined to the leaf.
int OpenStartFolder(const std::string& root, Folder& folder) {
    folder.handle = NO_FILE;
    folder.path = root;
    return 0;
}

std::string NameIn(const Folder& folder, const std::string& leaf) {
    return names::Join(folder.path, leaf,
                       !folder.path.empty() && (IsSeparator(folder.path.back()) ||
                                                folder.path.size() == RootLength(folder.path)));
}

int OpenFolderAt(const Folder& in, const std::string& part, Folder& sub) {
    // Not looked at: a junction is a folder to the system, and what is not
    // a folder makes the next look fail.
    sub.handle = NO_FILE;
    sub.path = NameIn(in, part);
    return 0;
}

int InspectAt(const Folder& in, const std::string& part, FileInfo& info) {
    return InspectPath(NameIn(in, part), false, info);
}

int LinkTargetAt(const Folder& in, const std::string& part, std::string& target) {
    return LinkTarget(NameIn(in, part), target);
}

int InspectFolder(const Folder& folder, FileInfo& info) {
    return InspectPath(folder.path.empty() ? "." : folder.path, true, info);
}

void CloseFolder(Folder& folder) { folder.handle = NO_FILE; }

int CreateTemporary(const Folder& in, const std::string& leafPrefix, bool, FileHandle& file,
                    std::string& leaf, int& watched) {
    watched = -1;
    const int slot = watch::Claim();
    if (slot < 0) return watch::ending.load() ? EINTR : EMFILE;
    int result = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leafName = leafPrefix + names::RandomSuffix();
        std::string name = NameIn(in, leafName);
        std::wstring wide;
        if (!Widen(name, wide)) {
            result = EINVAL;
            break;
        }
        if (wide.size() >= NAME_SIZE) {
            result = ENAMETOOLONG;
            break;
        }
        std::memcpy(watchedWidePath[slot], wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            result = PathError(wide);
            if (result == EEXIST) continue;
            break;
        }
        watch::state[slot].store(watch::WATCHED);
        watched = slot;
        file = reinterpret_cast<FileHandle>(h);
        leaf = std::move(leafName);  // a move cannot fail once the file exists
        return 0;
    }
    watch::state[slot].store(watch::FREE);
    return result;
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

int FlushAllToDisk(std::span<const FileHandle> files) {
    for (const FileHandle file : files) {
        if (const int e = FlushToDisk(file)) return e;
    }
    return 0;
}

int KeepOwnerAndMode(FileHandle file, const std::string&, const FileInfo& like, bool& ownerKept,
                     bool& modeKept) {
    ownerKept = true;
    modeKept = true;
    if (!like.readOnly) return 0;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(AsHandle(file), FileBasicInfo, &basic, sizeof basic))
        return LastError();
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return ::SetFileInformationByHandle(AsHandle(file), FileBasicInfo, &basic, sizeof basic)
               ? 0
               : LastError();
}

int Close(FileHandle& file) {
    const bool ok = ::CloseHandle(AsHandle(file)) != 0;
    file = NO_FILE;
    return ok ? 0 : LastError();
}

int Replace(const Folder& folder, const std::string& from, const std::string& to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!Widen(NameIn(folder, from), wideFrom) || !Widen(NameIn(folder, to), wideTo)) {
        return EINVAL;
    }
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

int Duplicate(FileHandle file, FileHandle& copy) {
    HANDLE h = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), AsHandle(file), ::GetCurrentProcess(), &h, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
        return LastError();
    }
    copy = reinterpret_cast<FileHandle>(h);
    return 0;
}

int RemoveOpenFile(FileHandle file) {
    // The temporary was opened with DELETE access for this.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(AsHandle(file), FileDispositionInfo, &gone, sizeof gone)
               ? 0
               : LastError();
}

int Remove(const Folder& folder, const std::string& leaf) {
    std::wstring wide;
    if (!Widen(NameIn(folder, leaf), wide)) return EINVAL;
    return ::DeleteFileW(wide.c_str()) ? 0 : LastError();
}

// MOVEFILE_WRITE_THROUGH has already made the replacement durable.
int FlushFolder(const Folder&) { return 0; }

int MakeFolderAt(const Folder& in, const std::string& part) {
    std::wstring wide;
    if (!Widen(NameIn(in, part), wide)) return EINVAL;
    return ::CreateDirectoryW(wide.c_str(), nullptr) ? 0 : LastError();
}

std::uint32_t EffectiveUser() { return 0; }

void RemoveWatchedTemporaries() noexcept {
    watch::ending.store(true);
    watch::WaitForPending();
    // The files were created shareable for deletion, so they can go while open.
    for (std::size_t k = 0; k < watch::SLOTS; ++k) {
        if (watch::state[k].load() == watch::WATCHED) ::DeleteFileW(watchedWidePath[k]);
    }
}

// A handler here runs on a thread of its own, which waits for a creation
// to be decided instead of interrupting it.
void BlockSignals() {}
void UnblockSignals() {}

}  // namespace kvx::platform
