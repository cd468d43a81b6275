// Replacing a file whole or not at all, and only a file that may be replaced.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/io/platform_file.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kvx {

// The file operations the writer uses, so that tests can make each one fail
// in turn. The default forwards to the system (io/platform_file.h). Names
// are looked at and files made through held folders, one part of a name at
// a time, so that what was checked is what is written.
class FileOperations {
public:
    virtual ~FileOperations() = default;
    virtual int InspectPath(const std::string& path, bool followLinks, platform::FileInfo& info);
    virtual int OpenStartFolder(const std::string& root, platform::Folder& folder);
    virtual int OpenFolderAt(const platform::Folder& in, const std::string& part,
                             platform::Folder& sub);
    virtual int InspectAt(const platform::Folder& in, const std::string& part,
                          platform::FileInfo& info);
    virtual int LinkTargetAt(const platform::Folder& in, const std::string& part,
                             std::string& target);
    virtual int InspectFolder(const platform::Folder& folder, platform::FileInfo& info);
    virtual int CreateTemporary(const platform::Folder& folder, const std::string& leafPrefix,
                                bool newFile, platform::FileHandle& file, std::string& leaf,
                                int& watched);
    virtual int Write(platform::FileHandle file, const void* data, std::size_t size,
                      std::size_t& written);
    virtual int KeepOwnerAndMode(platform::FileHandle file, const std::string& path,
                                 const platform::FileInfo& like, bool& ownerKept, bool& modeKept);
    virtual int CopyExtendedAttributes(const platform::Folder& folder, const std::string& from,
                                       platform::FileHandle to);
    virtual int FlushToDisk(platform::FileHandle file);
    virtual int FlushAllToDisk(std::span<const platform::FileHandle> files);
    virtual int Close(platform::FileHandle& file);
    virtual int Replace(const platform::Folder& folder, const std::string& from,
                        const std::string& to);
    virtual int Remove(const platform::Folder& folder, const std::string& leaf);
    virtual int FlushFolder(const platform::Folder& folder);
    virtual void CloseFolder(platform::Folder& folder);
    virtual int Duplicate(platform::FileHandle file, platform::FileHandle& copy);
    virtual int RemoveOpenFile(platform::FileHandle file);
    virtual int MakeFolderAt(const platform::Folder& in, const std::string& part);
};

// The folders earlier walks of a run reached, by the name they were reached
// by, so that the many outputs of one folder walk that name once: a later
// walk starts from the held folder, once the name is seen to lead there
// still. Shared by the jobs; holds at most MOST_HELD folders open.
class HeldFolders {
public:
    // rememberMissing: also a name that led to a missing folder, for
    // checks made before anything is written (a folder made later is
    // then not seen).
    explicit HeldFolders(bool rememberMissing = false) : rememberMissing_(rememberMissing) {}
    ~HeldFolders();
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;

    static constexpr std::size_t MOST_HELD = 2;

    // Lets every folder go.
    void Clear();

    // What a walk of a name's folder part came to.
    struct Walked {
        int missing = 0;          // ENOENT or ENOTDIR: a folder on the way is not there
        platform::Folder folder;  // else the folder reached
        std::string missingPath;  // for messages: the name as far as it was missing
    };
    // The folder part key was walked to before: a copy (its own handle,
    // through ops) in found. False when not known.
    bool Find(FileOperations& ops, const std::string& key, Walked& found);
    // Remembers the walk of key, keeping a copy of walked's folder.
    void Remember(FileOperations& ops, const std::string& key, const Walked& walked);
    bool rememberMissing() const { return rememberMissing_; }

private:
    struct Entry {
        std::string key;
        Walked walked;
        platform::FileInfo info;  // of the folder reached
    };
    bool rememberMissing_;
    std::mutex lock_;
    std::vector<Entry> entries_;  // the oldest first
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
    // Receives the system's error number (errno) of a failure: the one the
    // system gave, or for a refusal by the rules above the one it would
    // give (EISDIR for a folder, EACCES for a read-only file, EMLINK for a
    // file of many names); 0 when there is none, and after a success.
    int* errorNumber = nullptr;
    // Folders walked before in this run, to start from; null: every name
    // walked from its beginning.
    HeldFolders* folders = nullptr;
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
// permission bits, every extended attribute it can read (user.*, the POSIX
// ACLs, and for root trusted.* and security.* too), and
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

// A replacement written to its temporary file but not yet made durable nor
// put in place, so that many can be made durable together: one wait for a
// batch instead of one for each file. Destroyed before CommitReplacements,
// its temporary file is removed.
class PreparedReplacement {
public:
    PreparedReplacement() = default;
    ~PreparedReplacement();
    PreparedReplacement(PreparedReplacement&& other) noexcept;
    PreparedReplacement& operator=(PreparedReplacement&& other) noexcept;
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;

private:
    friend bool PrepareReplacement(const std::string&, std::span<const std::uint8_t>, std::string&,
                                   const AtomicWriteOptions&, PreparedReplacement&);
    friend std::vector<std::string> CommitReplacements(std::span<PreparedReplacement* const>,
                                                       std::vector<int>*);
    void Forget();
    void Discard();
    // Its data flushed already: closed, looked at once more and put in
    // place (not yet durable: its folder is flushed after). On false,
    // error and number say why, and the temporary is gone. folderNamed:
    // whether its folder's name still leads to it, -1 until asked here.
    bool PutInPlace(std::string& error, int& number, signed char& folderNamed);

    std::unique_ptr<FileOperations> system_;
    FileOperations* ops_ = nullptr;
    std::string target_;       // links followed, for messages
    platform::Folder folder_;  // held: the folder checked is the folder written
    std::string leaf_;         // the target's name in it
    std::string temporary_;    // the temporary's name in it
    platform::FileHandle file_ = platform::NO_FILE;
    int watched_ = -1;
    std::function<std::string(const platform::FileInfo&)> vet_;
};

// The first half of WriteFileAtomically: the checks, the temporary file
// written with the mode, owner and attributes it is to have. On false,
// error says why and nothing is left.
bool PrepareReplacement(const std::string& path, std::span<const std::uint8_t> bytes,
                        std::string& error, const AtomicWriteOptions& options,
                        PreparedReplacement& prepared);
// The second half, for a batch: every temporary file's data flushed
// together (one syncfs per file system on Linux), then each put in place,
// then each folder flushed once. Only then is any of them
// durable. The answer holds, for each, empty or why it failed (in WriteFileAtomically's words).
// With errorNumbers, each one's error number too (0 for none), as
// AtomicWriteOptions::errorNumber gives it.
std::vector<std::string> CommitReplacements(std::span<PreparedReplacement* const> batch,
                                            std::vector<int>* errorNumbers = nullptr);

// Whether WriteFileAtomically would take path by the rules above, asked
// before anything is written (a run of many outputs checks them all
// first). On false, error says why, in the writer's words.
bool MayReplace(const std::string& path, std::string& error,
                const AtomicWriteOptions& options = {});
// Where a name leads, links followed: the file there, and the folder it
// is or would be made in and its leaf there (a link to a missing file
// leads to the place that link names).
struct ReplacementPlace {
    bool exists = false;
    platform::FileInfo info;
    bool folderKnown = false;  // false: a folder on the way is still missing
    platform::FileInfo folder;
    std::string folderPath;  // as reached, for messages and for asking it
    std::string leaf;
};
// The same, also saying, when it may, where the name leads: one walk of
// the name for both.
bool MayReplace(const std::string& path, std::string& error, const AtomicWriteOptions& options,
                ReplacementPlace& place);

// Makes the folder path and every folder missing on the way to it, each
// made one flushed to the folder it was made in, so that after a crash
// the folders are there with the files put in them. A folder already
// there is taken as it is. On false, error holds the system's words.
bool MakeFolders(const std::string& path, std::string& error, FileOperations* operations = nullptr);

// Whether the folder tells names apart that differ only in the case of
// their letters, asked of the folder itself: a probe file is made in it
// (removed at once, and by the ending signals) and looked up with its
// letters' case swapped. FAT, exFAT, a casefolded ext4 folder, Windows and
// macOS disks do not. On false, error says why it could not be asked.
bool TellsCaseApart(const std::string& folder, bool& tells, std::string& error,
                    FileOperations* operations = nullptr);

// The name of the temporary file's leaf for a target leaf: kept within the
// 255 bytes a name may have, at a character boundary of UTF-8.
std::string TemporaryLeafPrefix(const std::string& targetLeaf);

}  // namespace kvx
