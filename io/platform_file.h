// The file operations the loader and the atomic writer need, one branch for
// POSIX and one for Windows. Paths are UTF-8 everywhere; the Windows branch
// widens them at the system call. Every call returns 0 or an errno value
// (Windows errors are mapped to the nearest one), so that messages read the
// same on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx::platform {

// A file descriptor, or a Windows HANDLE; -1 when closed.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NO_FILE = -1;

enum class FileKind { Regular, Directory, Device, Pipe, Socket, SymbolicLink, Other };

struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    // Together they name the file: two names with the same pair are one file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // the file index on Windows
    std::uint64_t links = 1;  // names the file has
    std::uint32_t mode = 0;   // permission bits, with set-id and sticky bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool readOnly = false;  // no write permission for this process
};

// Whether c separates a folder from a name in a path ('/', and '\\' on Windows).
bool IsSeparator(char c);
// Whether the path starts at a root rather than at the working folder.
bool IsAbsolute(const std::string& path);

// The words for an error code returned here.
std::string ErrorText(int code);

// Opens an existing file for reading in binary mode, without waiting for a
// writer when it is a pipe. A folder opens too, so that Inspect can say what it is.
int OpenForReading(const std::string& path, FileHandle& file);
// What the open file is: its kind, size, identity, mode and owner.
int Inspect(FileHandle file, FileInfo& info);
// What the name is: the link itself when followLinks is false.
int InspectPath(const std::string& path, bool followLinks, FileInfo& info);
// The text of a symbolic link; EINVAL when the name is not one.
int LinkTarget(const std::string& path, std::string& target);
// Reads up to size bytes; got is 0 at the end of the file.
int Read(FileHandle file, void* data, std::size_t size, std::size_t& got);

// Creates a new file exclusively, readable and writable by its owner only,
// named leafPrefix followed by six random characters, in folder; path
// receives its name.
int CreateTemporary(const std::string& folder, const std::string& leafPrefix, FileHandle& file,
                    std::string& path);
// Writes up to size bytes; written may fall short.
int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written);
// Waits until the file's contents are on the disk.
int FlushToDisk(FileHandle file);
// Gives a file the owner, group and permission bits that like describes,
// the owner and group only where the process may set them; set-id bits are
// dropped with an owner or group that could not be kept. ownerKept says
// whether both were kept.
int KeepOwnerAndMode(FileHandle file, const std::string& path, const FileInfo& like,
                     bool& ownerKept);
// The permission bits a file newly made by this process would get.
int GiveNewFileMode(FileHandle file, const std::string& path);
// Closes an open file and sets it to NO_FILE.
int Close(FileHandle& file);
// Puts from in place of to in one step, replacing a file already there.
int Replace(const std::string& from, const std::string& to);
// Removes the name (a file, not a folder).
int Remove(const std::string& path);
// Makes the folder's list of names durable.
int FlushFolder(const std::string& folder);

// The user id of this process (0 on Windows, where it is not used).
std::uint32_t EffectiveUser();

// While a temporary file exists, the signals that end the program (INT, TERM,
// HUP) remove it first. Its name is kept in static storage for the handler,
// one name per thread, so that threads may write at once. Blocking the
// signals around the creation and the replacement makes "the file exists"
// and "its name is kept" change together for a signal to this thread. Blocks
// nest, per thread, and the end of the outermost one leaves blocked what the
// caller had blocked.
void BlockEndingSignals();
void UnblockEndingSignals();
// Watches the calling thread's temporary file. Returns false when the name
// does not fit the storage, the thread already watches one, or 1024 threads
// already do.
bool WatchTemporary(const std::string& path);
// Forgets the calling thread's temporary file.
void ForgetTemporary();

}  // namespace kvx::platform
