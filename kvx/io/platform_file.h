// The file operations the loader and the atomic writer need, one branch for
// POSIX and one for Windows. Paths are UTF-8 everywhere; the Windows branch
// widens them at the system call. Every call returns 0 or an errno value
// (Windows errors are mapped to the nearest one), so that messages read the
// same on both systems.
#pragma once

#include <kvx/cxx20.h>

#include <cstddef>
#include <cstdint>
#include <span>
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
    // When the contents and the file's own record last changed, in the
    // system's ticks: with size and identity they tell whether another
    // program has changed the file.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// Whether c separates a folder from a name in a path ('/', and '\\' on Windows).
bool IsSeparator(char c);
// Whether the path starts at a root rather than at the working folder.
bool IsAbsolute(const std::string& path);
// How many of the path's first bytes are its root, its separator included:
// 1 for "/"; on Windows 3 for a drive's root, or a whole share's name; 0
// for a relative path.
std::size_t RootLength(const std::string& path);

// The words for an error code returned here.
std::string ErrorText(int code);

// Opens an existing file for reading in binary mode, without waiting for a
// writer when it is a pipe. A folder opens too, so that Inspect can say what it is.
int OpenForReading(const std::string& path, FileHandle& file);
// What the open file is: its kind, size, identity, mode and owner.
int Inspect(FileHandle file, FileInfo& info);
// What standard input (0), output (1) or error (2) is.
int InspectStandardStream(int which, FileInfo& info);
// What the name is: the link itself when followLinks is false.
int InspectPath(const std::string& path, bool followLinks, FileInfo& info);
// The text of a symbolic link; EINVAL when the name is not one.
int LinkTarget(const std::string& path, std::string& target);
// Reads up to size bytes; got is 0 at the end of the file.
int Read(FileHandle file, void* data, std::size_t size, std::size_t& got);

// A folder held while names in it are looked at and written. On POSIX it
// is an open descriptor, so that the folder whose names were checked is
// the folder written into, whatever is renamed or swapped for a link
// meanwhile; on Windows it is the folder's name (handle stays NO_FILE).
struct Folder {
    FileHandle handle = NO_FILE;
    // The folder's name as reached, for messages and for the ending
    // signals' records; empty for the working folder.
    std::string path;
};
// The folder a walk starts from: root ("/", a drive or a share), or the
// working folder when root is empty.
int OpenStartFolder(const std::string& root, Folder& folder);
// The folder named part in folder in; a symbolic link is not followed
// (ENOTDIR, ELOOP). sub.path is in.path joined with part.
int OpenFolderAt(const Folder& in, const std::string& part, Folder& sub);
// What the name part in folder in is: a link itself, not what it names.
// readOnly also says whether this process may write to a regular file.
int InspectAt(const Folder& in, const std::string& part, FileInfo& info);
// The text of the symbolic link part in folder in; EINVAL when it is not one.
int LinkTargetAt(const Folder& in, const std::string& part, std::string& target);
// What the held folder is: its identity, mode and owner.
int InspectFolder(const Folder& folder, FileInfo& info);
// Lets the folder go; folder.handle becomes NO_FILE.
void CloseFolder(Folder& folder);
// A name in a folder, as messages give it.
std::string NameIn(const Folder& folder, const std::string& leaf);

// Creates a new file exclusively in folder, named leafPrefix followed by
// six random characters; leaf receives its name in the folder. A newFile
// gets the permission bits a file made by this process gets (the creation
// mask is the system's, read by nobody here); otherwise it is readable and
// writable by its owner only, for the caller to give it the bits of the
// file it replaces. Its name is recorded for the ending signals before the
// file exists; watched receives the record, for ForgetTemporary.
int CreateTemporary(const Folder& folder, const std::string& leafPrefix, bool newFile,
                    FileHandle& file, std::string& leaf, int& watched);
// The temporary file is gone or has been put in place: its record is freed.
void ForgetTemporary(int& watched);
// Writes up to size bytes; written may fall short.
int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written);
// Waits until the file's contents are on the disk.
int FlushToDisk(FileHandle file);
// The same for many files at once: on Linux one syncfs for each file
// system they are on, elsewhere each file in turn.
int FlushAllToDisk(std::span<const FileHandle> files);
// Gives a file the owner, group and permission bits that like describes,
// the owner and group only where the process may set them; set-id bits are
// dropped with an owner or group that could not be kept. ownerKept says
// whether both were kept; modeKept whether the bits were, false where the
// file system sets none (FAT, many network and FUSE file systems), which
// is no failure. Either is true where the file has them already.
int KeepOwnerAndMode(FileHandle file, const std::string& path, const FileInfo& like,
                     bool& ownerKept, bool& modeKept);
// Copies the extended attributes of the file named from in folder (not a
// link) to the open file: every one the process can list and read (user.*,
// the POSIX ACLs kept as system attributes, and for root trusted.* and
// security.*). 0 when there are none or the system has none.
int CopyExtendedAttributes(const Folder& folder, const std::string& from, FileHandle to);
// Closes an open file and sets it to NO_FILE.
int Close(FileHandle& file);
// Puts from in place of to, both names in folder, in one step, replacing a
// file already there.
int Replace(const Folder& folder, const std::string& from, const std::string& to);
// A second handle on the same open file, closed with Close.
int Duplicate(FileHandle file, FileHandle& copy);
// Removes the open file wherever its name is now: its folder may have been
// moved since it was made (Linux looks the name up by the descriptor,
// Windows deletes through the handle).
int RemoveOpenFile(FileHandle file);
// Removes the name leaf in folder (a file, not a folder).
int Remove(const Folder& folder, const std::string& leaf);
// Makes the folder's list of names durable.
int FlushFolder(const Folder& folder);
// Makes the folder part in folder in (EEXIST when the name is taken).
int MakeFolderAt(const Folder& in, const std::string& part);

// The user id of this process (0 on Windows, where it is not used).
std::uint32_t EffectiveUser();

// Removes every watched temporary file of every thread, and from then on
// creates none (CreateTemporary fails with EINTR): for a program's handler
// of a signal that ends it, so only async-signal-safe calls. The library
// installs no handler; a program that wants one calls this from its own.
void RemoveWatchedTemporaries() noexcept;
// Holds every signal back on the calling thread (across a creation and its
// record, or a replacement and its record), so that no handler runs there
// while a record is being made. Blocks nest, and the end of the outermost
// one gives back the mask from before it.
void BlockSignals();
void UnblockSignals();

}  // namespace kvx::platform
