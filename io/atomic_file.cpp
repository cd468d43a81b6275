#include <kvx/io/atomic_file.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace kvx {

namespace p = platform;

int FileOperations::InspectPath(const std::string& path, bool followLinks, p::FileInfo& info) {
    return p::InspectPath(path, followLinks, info);
}
int FileOperations::LinkTarget(const std::string& path, std::string& target) {
    return p::LinkTarget(path, target);
}
int FileOperations::CreateTemporary(const std::string& folder, const std::string& leafPrefix,
                                    bool newFile, p::FileHandle& file, std::string& path,
                                    int& watched) {
    return p::CreateTemporary(folder, leafPrefix, newFile, file, path, watched);
}
int FileOperations::Write(p::FileHandle file, const void* data, std::size_t size,
                          std::size_t& written) {
    return p::Write(file, data, size, written);
}
int FileOperations::KeepOwnerAndMode(p::FileHandle file, const std::string& path,
                                     const p::FileInfo& like, bool& ownerKept) {
    return p::KeepOwnerAndMode(file, path, like, ownerKept);
}
int FileOperations::CopyExtendedAttributes(const std::string& from, p::FileHandle to) {
    return p::CopyExtendedAttributes(from, to);
}
int FileOperations::FlushToDisk(p::FileHandle file) { return p::FlushToDisk(file); }
int FileOperations::FlushAllToDisk(std::span<const p::FileHandle> files) {
    return p::FlushAllToDisk(files);
}
int FileOperations::Close(p::FileHandle& file) { return p::Close(file); }
int FileOperations::Replace(const std::string& from, const std::string& to) {
    return p::Replace(from, to);
}
int FileOperations::Remove(const std::string& path) { return p::Remove(path); }
int FileOperations::FlushFolder(const std::string& folder) { return p::FlushFolder(folder); }

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int MAX_LINKS_FOLLOWED = 40;
// The 255 bytes of a name, less the dot, ".tmp-" and six random characters.
constexpr std::size_t MAX_KEPT_LEAF = 255 - 1 - 5 - 6;

constexpr std::uint32_t STICKY = 01000;
constexpr std::uint32_t WRITABLE_BY_ALL = 0002;

std::string Reason(const char* what, int code) {
    // The size limit of a process (ulimit -f) is no fault of the disk.
    if (code == EFBIG) return std::string(what) + ": file too large";
    return std::string(what) + ": " + p::ErrorText(code);
}

std::size_t LastSeparator(const std::string& path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (p::IsSeparator(path[i])) return i;
    }
    return std::string::npos;
}

// The folder part of a path, empty for the working folder.
std::string FolderOf(const std::string& path) {
    const std::size_t at = LastSeparator(path);
    if (at == std::string::npos) return {};
    return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::string LeafOf(const std::string& path) {
    const std::size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

const char* KindWords(p::FileKind kind) {
    switch (kind) {
        case p::FileKind::Directory:
            return "it is a directory, not a regular file";
        case p::FileKind::Device:
            return "it is a device, not a regular file";
        case p::FileKind::Pipe:
            return "it is a pipe, not a regular file";
        case p::FileKind::Socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}

// What the output name finally names, links followed.
struct Target {
    std::string path;
    bool exists = false;
    p::FileInfo info;
};

// The parts of a path between separators, "." and empty ones left out.
std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char ch : path) {
        if (p::IsSeparator(ch)) {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

// A path's beginning that the parts are not: its root ("/", a drive or a
// share on Windows) or nothing.
std::string RootOf(const std::string& path) { return path.substr(0, p::RootLength(path)); }

// Whether a link in folder, owned by linkOwner, may be followed: the
// kernel's protected-symlinks rule, for every link on the way, not only
// the last.
bool MayFollow(FileOperations& ops, const std::string& folder, std::uint32_t linkOwner) {
    p::FileInfo folderInfo;
    if (ops.InspectPath(folder.empty() ? "." : folder, true, folderInfo) != 0) return true;
    return (folderInfo.mode & STICKY) == 0 || (folderInfo.mode & WRITABLE_BY_ALL) == 0 ||
           linkOwner == p::EffectiveUser() || linkOwner == folderInfo.owner;
}

// Walks the name a part at a time from its start, as the system would,
// so that every symbolic link on the way, in the middle as at the end, is
// looked at before it is followed.
bool FindTarget(FileOperations& ops, const std::string& name, Target& target, std::string& error) {
    std::vector<std::string> rest = PartsOf(name.substr(p::RootLength(name)));
    std::reverse(rest.begin(), rest.end());  // the next part at the back
    std::string reached = RootOf(name);      // real folders only, no link among them
    int hops = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        std::string candidate = reached;
        // Not after a root, which ends in its separator or is a drive alone ("C:").
        if (candidate.size() != p::RootLength(candidate) && !p::IsSeparator(candidate.back())) {
            candidate += '/';
        }
        candidate += part;
        p::FileInfo info;
        const int e = ops.InspectPath(candidate, false, info);
        if (e == ENOENT || e == ENOTDIR) {
            // A missing file, or a missing folder on the way (creating the
            // file will say so).
            std::string path = candidate;
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) path += "/" + *it;
            target = {path, false, {}};
            return true;
        }
        if (e != 0) {
            error = Reason("cannot look at it", e);
            return false;
        }
        if (info.kind != p::FileKind::SymbolicLink || part == "..") {
            reached = candidate;
            if (rest.empty()) target = {candidate, true, info};
            continue;
        }
        std::string text;
        const int le = ops.LinkTarget(candidate, text);
        // A link this system resolves by itself (a Windows junction): left to it.
        if (le == EINVAL) {
            reached = candidate;
            if (rest.empty()) target = {candidate, true, info};
            continue;
        }
        if (!MayFollow(ops, reached, info.owner)) {
            const std::string words =
                "in a shared folder (sticky, writable by all) that belongs to neither this user "
                "nor the folder's owner, so it is not followed";
            if (hops == 0 && rest.empty()) {
                error = "it is a symbolic link ";
            } else {
                error = "it leads through the symbolic link ";
                error += candidate;
                error += ", which is ";
            }
            error += words;
            return false;
        }
        if (le != 0) {
            error = Reason("cannot read the symbolic link", le);
            return false;
        }
        if (++hops > MAX_LINKS_FOLLOWED) {
            error = "it leads through more than 40 symbolic links";
            return false;
        }
        std::vector<std::string> parts = PartsOf(text.substr(p::RootLength(text)));
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
        if (p::IsAbsolute(text)) reached = RootOf(text);
    }
    if (reached.empty() || target.path.empty()) {
        // The name named a folder it began at ("/", "."): it is that folder.
        p::FileInfo info;
        const std::string path = reached.empty() ? "." : reached;
        if (const int e = ops.InspectPath(path, true, info)) {
            error = Reason("cannot look at it", e);
            return false;
        }
        target = {path, true, info};
    }
    return true;
}

bool Refused(const Target& target, const AtomicWriteOptions& options, std::string& error) {
    if (!target.exists) return false;
    if (target.info.kind != p::FileKind::Regular) {
        error = KindWords(target.info.kind);
        return true;
    }
    if (target.info.links > 1) {
        error = "it has " + std::to_string(target.info.links) +
                " names (hard links); replacing it would part them, and rewriting it in place "
                "could not be whole or nothing";
        return true;
    }
    if (target.info.readOnly && !options.force) {
        error = "it is read-only";
        return true;
    }
    return false;
}

// Holds back the ending signals for as long as it lives, also when an
// exception passes.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() { p::BlockEndingSignals(); }
    ~EndingSignalsBlocked() { p::UnblockEndingSignals(); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;
};

int WriteAll(FileOperations& ops, p::FileHandle file, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t written = 0;
        if (const int e = ops.Write(file, bytes.data() + done, bytes.size() - done, written)) {
            return e;
        }
        // A write that takes nothing and says nothing would loop forever.
        if (written == 0) return ENOSPC;
        done += written;
    }
    return 0;
}

}  // namespace

std::string TemporaryLeafPrefix(const std::string& targetLeaf) {
    std::size_t keep = targetLeaf.size();
    if (keep > MAX_KEPT_LEAF) {
        keep = MAX_KEPT_LEAF;
        // Not inside a UTF-8 sequence, so that the name stays text.
        while (keep > 0 && (static_cast<unsigned char>(targetLeaf[keep]) & 0xC0) == 0x80) --keep;
    }
    std::string prefix = ".";
    prefix.append(targetLeaf, 0, keep);
    prefix += ".tmp-";
    return prefix;
}

bool MayReplace(const std::string& path, std::string& error, const AtomicWriteOptions& options) {
    FileOperations system;
    FileOperations& ops = options.operations != nullptr ? *options.operations : system;
    if (path.empty()) {
        error = "the name is empty";
        return false;
    }
    Target target;
    return FindTarget(ops, path, target, error) && !Refused(target, options, error);
}

PreparedReplacement::~PreparedReplacement() { Discard(); }

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : system_(std::move(other.system_)),
      ops_(other.ops_),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::move(other.temporary_)),
      file_(std::exchange(other.file_, p::NO_FILE)),
      watched_(std::exchange(other.watched_, -1)),
      vet_(std::move(other.vet_)) {
    other.temporary_.clear();
}

PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&& other) noexcept {
    if (this != &other) {
        Discard();
        system_ = std::move(other.system_);
        ops_ = other.ops_;
        target_ = std::move(other.target_);
        folder_ = std::move(other.folder_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        file_ = std::exchange(other.file_, p::NO_FILE);
        watched_ = std::exchange(other.watched_, -1);
        vet_ = std::move(other.vet_);
    }
    return *this;
}

void PreparedReplacement::Forget() {
    p::ForgetTemporary(watched_);
    temporary_.clear();
}

void PreparedReplacement::Discard() {
    if (ops_ == nullptr) return;
    if (file_ != p::NO_FILE) ops_->Close(file_);
    if (temporary_.empty()) return;
    const EndingSignalsBlocked blocked;
    ops_->Remove(temporary_);
    Forget();
}

bool PrepareReplacement(const std::string& path, std::span<const std::uint8_t> bytes,
                        std::string& error, const AtomicWriteOptions& options,
                        PreparedReplacement& prepared) {
    prepared = PreparedReplacement();
    if (options.operations == nullptr) prepared.system_ = std::make_unique<FileOperations>();
    FileOperations& ops = options.operations != nullptr ? *options.operations : *prepared.system_;
    prepared.ops_ = &ops;
    if (path.empty()) {
        error = "the name is empty";
        return false;
    }
    Target target;
    if (!FindTarget(ops, path, target, error) || Refused(target, options, error)) return false;
    if (target.exists && options.vetTarget) {
        if (error = options.vetTarget(target.info); !error.empty()) return false;
    }
    prepared.target_ = target.path;
    prepared.folder_ = FolderOf(target.path);
    prepared.vet_ = options.vetTarget;
    // The name is recorded for the handler before the file exists.
    if (const int e = ops.CreateTemporary(prepared.folder_,
                                          TemporaryLeafPrefix(LeafOf(target.path)), !target.exists,
                                          prepared.file_, prepared.temporary_, prepared.watched_)) {
        error = Reason("cannot create a file in its folder", e);
        return false;
    }
    if (const int e = WriteAll(ops, prepared.file_, bytes)) {
        error = Reason("cannot write", e);
        return false;
    }
    if (target.exists) {
        bool ownerKept = true;
        if (const int e =
                ops.KeepOwnerAndMode(prepared.file_, prepared.temporary_, target.info, ownerKept)) {
            error = Reason("cannot set permissions", e);
            return false;
        }
        std::string lost;
        if (!ownerKept) {
            lost = "its owner (user " + std::to_string(target.info.owner) + ") could not be kept";
            if ((target.info.mode & 06000) != 0) {
                lost += ", nor its set-user-id and set-group-id bits";
            }
        }
        if (const int e = ops.CopyExtendedAttributes(target.path, prepared.file_)) {
            if (!lost.empty()) lost += "; ";
            lost += Reason("its extended attributes could not be kept", e);
        }
        if (!lost.empty() && options.warning != nullptr) *options.warning = lost;
    }
    return true;
}

std::vector<std::string> CommitReplacements(std::span<PreparedReplacement* const> batch) {
    std::vector<std::string> errors(batch.size());
    if (batch.empty()) return errors;
    // Every allocation comes before the first rename: memory running out
    // must not end a run with some files in place and others not.
    std::vector<std::size_t> folderOf(batch.size());
    std::vector<std::size_t> folderFirst;  // a member of each folder, by first appearance
    std::vector<char> folderReplaced;
    folderFirst.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::size_t f = 0;
        while (f < folderFirst.size() && batch[folderFirst[f]]->folder_ != batch[i]->folder_) ++f;
        if (f == folderFirst.size()) folderFirst.push_back(i);
        folderOf[i] = f;
    }
    folderReplaced.assign(folderFirst.size(), 0);
    // The data first, all of it at once: one wait for the lot (a lone file
    // is flushed by itself, which costs less than a whole file system).
    int flushed = 0;
    if (batch.size() == 1) {
        flushed = batch[0]->ops_->FlushToDisk(batch[0]->file_);
    } else {
        std::vector<p::FileHandle> files;
        files.reserve(batch.size());
        for (const PreparedReplacement* r : batch) files.push_back(r->file_);
        flushed = batch[0]->ops_->FlushAllToDisk(files);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        PreparedReplacement& r = *batch[i];
        if (flushed != 0) {
            errors[i] = Reason("cannot flush to disk", flushed);
            r.Discard();
            continue;
        }
        // A second handle, kept until the rename, finds the temporary
        // should its folder be moved away meanwhile.
        // Closed however this ends, memory running out included: Windows
        // removes no file while a handle on it is open.
        struct KeptHandle {
            p::FileHandle file = p::NO_FILE;
            KeptHandle() = default;
            KeptHandle(const KeptHandle&) = delete;
            KeptHandle& operator=(const KeptHandle&) = delete;
            ~KeptHandle() {
                if (file != p::NO_FILE) p::Close(file);
            }
        } keptHandle;
        p::FileHandle& kept = keptHandle.file;
        if (p::Duplicate(r.file_, kept) != 0) kept = p::NO_FILE;
        const auto closeKept = [&kept] {
            if (kept != p::NO_FILE) p::Close(kept);
        };
        if (const int e = r.ops_->Close(r.file_)) {
            errors[i] = Reason("cannot close", e);
            r.Discard();
            closeKept();
            continue;
        }
        if (r.vet_) {
            // Looked at once more at the last moment: another program may
            // have changed the file since it was read.
            p::FileInfo now;
            if (r.ops_->InspectPath(r.target_, true, now) == 0) {
                if (errors[i] = r.vet_(now); !errors[i].empty()) {
                    r.Discard();
                    closeKept();
                    continue;
                }
            }
        }
        {
            // Blocked so that "in place" and "no longer recorded" change together.
            const EndingSignalsBlocked blocked;
            if (const int e = r.ops_->Replace(r.temporary_, r.target_)) {
                p::FileInfo there;
                if (e == ENOENT && r.ops_->InspectPath(r.temporary_, false, there) == ENOENT) {
                    errors[i] = "its folder was moved or removed while it was written";
                    // Removed where the folder is now, through the open file.
                    if (kept != p::NO_FILE && p::RemoveOpenFile(kept) == 0) r.Forget();
                } else {
                    errors[i] = Reason("cannot replace the file", e);
                }
            } else {
                r.Forget();
            }
        }
        closeKept();
        if (!errors[i].empty()) {
            r.Discard();
            continue;
        }
        folderReplaced[folderOf[i]] = 1;
    }
    // Each folder once, after every rename into it.
    for (std::size_t f = 0; f < folderFirst.size(); ++f) {
        if (folderReplaced[f] == 0) continue;
        const PreparedReplacement& first = *batch[folderFirst[f]];
        if (const int e = first.ops_->FlushFolder(first.folder_)) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (folderOf[i] == f && errors[i].empty()) {
                    errors[i] = Reason(
                        "the file was replaced, but the folder could not be flushed to disk", e);
                }
            }
        }
    }
    return errors;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error, const AtomicWriteOptions& options) {
    PreparedReplacement prepared;
    if (!PrepareReplacement(path, bytes, error, options, prepared)) return false;
    PreparedReplacement* const one[] = {&prepared};
    error = CommitReplacements(one)[0];
    return error.empty();
}

}  // namespace kvx
