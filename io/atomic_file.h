// Replacing a file whole or not at all, and only a file that may be replaced.
#pragma once

#include <kvx/io/platform_file.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kvx {

// The file operations the writer uses, so that tests can make each one fail
// in turn. The default forwards to the system (model/platform_file.h).
class FileOperations {
public:
    virtual ~FileOperations() = default;
    virtual int InspectPath(const std::string& path, bool followLinks, platform::FileInfo& info);
    virtual int LinkTarget(const std::string& path, std::string& target);
    virtual int CreateTemporary(const std::string& folder, const std::string& leafPrefix,
                                bool newFile, platform::FileHandle& file, std::string& path,
                                int& watched);
    virtual int Write(platform::FileHandle file, const void* data, std::size_t size,
                      std::size_t& written);
    virtual int KeepOwnerAndMode(platform::FileHandle file, const std::string& path,
                                 const platform::FileInfo& like, bool& ownerKept);
    virtual int CopyExtendedAttributes(const std::string& from, platform::FileHandle to);
    virtual int FlushToDisk(platform::FileHandle file);
    virtual int Close(platform::FileHandle& file);
    virtual int Replace(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);
    virtual int FlushFolder(const std::string& folder);
};

struct AtomicWriteOptions {
    // Replace a file that is read-only (kvx's --force).
    bool force = false;
    // Null: the system's.
    FileOperations* operations = nullptr;
    // Asked about the file to be replaced (links followed), before the
    // temporary is made and again just before it is put in place: a
    // non-empty answer refuses the write with those words.
    std::function<std::string(const platform::FileInfo&)> vetTarget;
    // Receives a remark on a write that succeeded but could not keep
    // everything of the file it replaced (its owner, its set-id bits, its
    // extended attributes); left alone otherwise.
    std::string* warning = nullptr;
};

// Writes bytes to a fresh temporary file in the target's folder, flushes it
// to disk, puts it in place of the target in one step and flushes the
// folder. A symbolic link is followed, so the file it names is replaced and
// the link stays, unless it lies in a sticky folder that everyone may write
// to and belongs to neither this user nor the folder's owner (the kernel's
// protected-symlinks rule). Refused, with the target left alone: anything
// but a regular file, a file with more than one name (replacing it would
// split its names, and rewriting it in place could not be whole-or-nothing),
// and a read-only file unless options.force. A replaced file keeps its
// permission bits, its extended attributes (user.*, and so POSIX ACLs), and
// its owner and group where the process may set them (options.warning
// says when it could not). A new file gets the bits the system's creation
// mask leaves.
// The signals that end the program remove the temporary file first. On
// failure error holds the reason and the target is as it was, except after
// "the folder could not be flushed", when the new file is in place.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error, const AtomicWriteOptions& options = {});

inline bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                std::string& error, const AtomicWriteOptions& options = {}) {
    return WriteFileAtomically(path, std::span<const std::uint8_t>(bytes), error, options);
}

// Whether WriteFileAtomically would take path by the rules above, asked
// before anything is written (a run of many outputs checks them all
// first). On false, error says why, in the writer's words.
bool MayReplace(const std::string& path, std::string& error,
                const AtomicWriteOptions& options = {});

// The name of the temporary file's leaf for a target leaf: kept within the
// 255 bytes a name may have, at a character boundary of UTF-8.
std::string TemporaryLeafPrefix(const std::string& targetLeaf);

}  // namespace kvx
