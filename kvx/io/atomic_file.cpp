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
int FileOperations::OpenStartFolder(const std::string& root, p::Folder& folder) {
    return p::OpenStartFolder(root, folder);
}
int FileOperations::OpenFolderAt(const p::Folder& in, const std::string& part, p::Folder& sub) {
    return p::OpenFolderAt(in, part, sub);
}
int FileOperations::InspectAt(const p::Folder& in, const std::string& part, p::FileInfo& info) {
    return p::InspectAt(in, part, info);
}
int FileOperations::LinkTargetAt(const p::Folder& in, const std::string& part,
                                 std::string& target) {
    return p::LinkTargetAt(in, part, target);
}
int FileOperations::InspectFolder(const p::Folder& folder, p::FileInfo& info) {
    return p::InspectFolder(folder, info);
}
int FileOperations::CreateTemporary(const p::Folder& folder, const std::string& leafPrefix,
                                    bool newFile, p::FileHandle& file, std::string& leaf,
                                    int& watched) {
    return p::CreateTemporary(folder, leafPrefix, newFile, file, leaf, watched);
}
int FileOperations::Write(p::FileHandle file, const void* data, std::size_t size,
                          std::size_t& written) {
    return p::Write(file, data, size, written);
}
int FileOperations::KeepOwnerAndMode(p::FileHandle file, const std::string& path,
                                     const p::FileInfo& like, bool& ownerKept, bool& modeKept) {
    return p::KeepOwnerAndMode(file, path, like, ownerKept, modeKept);
}
int FileOperations::CopyExtendedAttributes(const p::Folder& folder, const std::string& from,
                                           p::FileHandle to) {
    return p::CopyExtendedAttributes(folder, from, to);
}
int FileOperations::FlushToDisk(p::FileHandle file) { return p::FlushToDisk(file); }
int FileOperations::FlushAllToDisk(std::span<const p::FileHandle> files) {
    return p::FlushAllToDisk(files);
}
int FileOperations::Close(p::FileHandle& file) { return p::Close(file); }
int FileOperations::Replace(const p::Folder& folder, const std::string& from,
                            const std::string& to) {
    return p::Replace(folder, from, to);
}
int FileOperations::Remove(const p::Folder& folder, const std::string& leaf) {
    return p::Remove(folder, leaf);
}
int FileOperations::FlushFolder(const p::Folder& folder) { return p::FlushFolder(folder); }
void FileOperations::CloseFolder(p::Folder& folder) { p::CloseFolder(folder); }
int FileOperations::Duplicate(p::FileHandle file, p::FileHandle& copy) {
    return p::Duplicate(file, copy);
}
int FileOperations::RemoveOpenFile(p::FileHandle file) { return p::RemoveOpenFile(file); }
int FileOperations::MakeFolderAt(const p::Folder& in, const std::string& part) {
    return p::MakeFolderAt(in, part);
}

HeldFolders::~HeldFolders() { Clear(); }

void HeldFolders::Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    for (Entry& e : entries_) p::CloseFolder(e.walked.folder);
    entries_.clear();
}

namespace {

// A folder's own copy: a handle of its own where the folder is held by one.
int CopyFolder(FileOperations& ops, const p::Folder& from, p::Folder& to) {
    to.path = from.path;
    to.handle = p::NO_FILE;
    if (from.handle == p::NO_FILE) return 0;
    return ops.Duplicate(from.handle, to.handle);
}

}  // namespace

bool HeldFolders::Find(FileOperations& ops, const std::string& key, Walked& found) {
    p::FileInfo held;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto at = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.key == key; });
        if (at == entries_.end()) return false;
        if (at->walked.missing != 0) {
            found = at->walked;
            return true;
        }
        found.missing = 0;
        found.folder = {};
        if (CopyFolder(ops, at->walked.folder, found.folder) != 0) {
            // No descriptor to spare: the walk needs the ones held here.
            for (Entry& e : entries_) p::CloseFolder(e.walked.folder);
            entries_.clear();
            return false;
        }
        held = at->info;
    }
    // Only where the name leads there still: a link on the way may have
    // been changed, or the folder moved, since it was walked.
    p::FileInfo named;
    if (ops.InspectPath(key, true, named) != 0 || held.device != named.device ||
        held.inode != named.inode) {
        p::CloseFolder(found.folder);
        return false;
    }
    return true;
}

void HeldFolders::Remember(FileOperations& ops, const std::string& key, const Walked& walked) {
    Entry entry;
    entry.key = key;
    entry.walked.missing = walked.missing;
    entry.walked.missingPath = walked.missingPath;
    if (walked.missing == 0) {
        if (ops.InspectFolder(walked.folder, entry.info) != 0) return;
        if (CopyFolder(ops, walked.folder, entry.walked.folder) != 0) return;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    // Another job may have walked it meanwhile: the later walk is kept.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->key == key || entries_.size() >= MOST_HELD) {
            p::CloseFolder(it->walked.folder);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    entries_.push_back(std::move(entry));
}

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

// A folder held by the walk, let go (through ops) when it goes.
class HeldFolder {
public:
    explicit HeldFolder(FileOperations& ops) : ops_(&ops) {}
    ~HeldFolder() { Let(); }
    HeldFolder(HeldFolder&& other) noexcept
        : folder(std::exchange(other.folder, {})), ops_(other.ops_) {}
    HeldFolder& operator=(HeldFolder&& other) noexcept {
        if (this != &other) {
            Let();
            folder = std::exchange(other.folder, {});
            ops_ = other.ops_;
        }
        return *this;
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    p::Folder folder;

private:
    void Let() {
        if (folder.handle != p::NO_FILE) ops_->CloseFolder(folder);
    }
    FileOperations* ops_;
};

// What the output name finally names, links followed.
struct Target {
    explicit Target(FileOperations& ops) : folder(ops) {}
    std::string path;  // for messages
    bool exists = false;
    p::FileInfo info;
    HeldFolder folder;  // where the name's last part was looked at
    std::string leaf;
    // A folder on the way that is missing (ENOENT) or not a folder
    // (ENOTDIR): making the file there fails with it.
    int missingFolder = 0;
    int failure = 0;  // the system's error number when the walk failed with one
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

// The folder part of a name, from its root and its parts (the next at the
// back, the last at the front), as a name the system can look up.
std::string FolderPartName(const std::string& root, const std::vector<std::string>& parts) {
    std::vector<std::string> folders(parts.rbegin(), parts.rend() - 1);
    std::string name = root;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        if (k > 0) name.push_back('/');
        name.append(folders[k]);
    }
    return name.empty() ? std::string(".") : name;
}

// Whether a link in folder, owned by linkOwner, may be followed: the
// kernel's protected-symlinks rule, for every link on the way, not only
// the last.
bool MayFollow(FileOperations& ops, const p::Folder& folder, std::uint32_t linkOwner) {
    p::FileInfo folderInfo;
    if (ops.InspectFolder(folder, folderInfo) != 0) return true;
    return (folderInfo.mode & STICKY) == 0 || (folderInfo.mode & WRITABLE_BY_ALL) == 0 ||
           linkOwner == p::EffectiveUser() || linkOwner == folderInfo.owner;
}

// Walks the name a part at a time from its start, as the system would, but
// each part looked at and opened in the folder held from the part before:
// every symbolic link on the way, in the middle as at the end, is looked at
// before it is followed, and no name swapped meanwhile can lead elsewhere
// than where the checks were made.
bool FindTarget(FileOperations& ops, const std::string& name, Target& target, std::string& error,
                HeldFolders* held) {
    std::vector<std::string> rest = PartsOf(name.substr(p::RootLength(name)));
    std::reverse(rest.begin(), rest.end());  // the next part at the back
    HeldFolder reached(ops);                 // a real folder, reached through no link
    // The name's folder part, spelled as one key; walked once per run
    // where the run holds the folders it reached.
    std::string key;
    if (held != nullptr && !rest.empty()) {
        key = FolderPartName(RootOf(name), rest);
    } else {
        held = nullptr;
    }
    if (HeldFolders::Walked walked; held != nullptr && held->Find(ops, key, walked)) {
        if (walked.missing != 0) {
            target.path = walked.missingPath + "/" + rest.front();
            target.exists = false;
            target.missingFolder = walked.missing;
            return true;
        }
        reached.folder = std::exchange(walked.folder, {});
        rest.erase(rest.begin() + 1, rest.end());
        held = nullptr;  // known already
    } else if (const int e = ops.OpenStartFolder(RootOf(name), reached.folder)) {
        error = Reason("cannot look at it", target.failure = e);
        return false;
    }
    // The name's last part is at the bottom of rest until it is taken: above
    // it only what its folder part still leads through.
    bool lastTaken = false;
    const auto missing = [&](const std::string& candidate, int why) {
        std::string path = candidate;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) path += "/" + *it;
        if (held != nullptr && held->rememberMissing() && !lastTaken && !rest.empty()) {
            HeldFolders::Walked walked;
            walked.missing = why;
            walked.missingPath = path.substr(0, path.size() - rest.front().size() - 1);
            held->Remember(ops, key, walked);
        }
        target.path = std::move(path);
        target.exists = false;
        target.missingFolder = why;
        return true;
    };
    int hops = 0;
    int retries = 0;
    while (!rest.empty()) {
        if (rest.size() == 1 && !lastTaken && held != nullptr) {
            // The folder part is walked: reached is where it leads.
            HeldFolders::Walked walked;
            walked.folder = reached.folder;
            held->Remember(ops, key, walked);
            held = nullptr;
        }
        if (rest.size() == 1) lastTaken = true;
        const std::string part = rest.back();
        rest.pop_back();
        const std::string candidate = p::NameIn(reached.folder, part);
        p::FileInfo info;
        const int e = ops.InspectAt(reached.folder, part, info);
        if (e == ENOENT || e == ENOTDIR) {
            if (!rest.empty() || e == ENOTDIR) return missing(candidate, e);
            // A missing file, to be made in the folder reached.
            target.path = candidate;
            target.exists = false;
            target.folder = std::move(reached);
            target.leaf = part;
            return true;
        }
        if (e != 0) {
            error = Reason("cannot look at it", target.failure = e);
            return false;
        }
        bool isLink = info.kind == p::FileKind::SymbolicLink && part != "..";
        std::string text;
        int le = 0;
        if (isLink) {
            le = ops.LinkTargetAt(reached.folder, part, text);
            // A link this system resolves by itself (a Windows junction): left to it.
            if (le == EINVAL) isLink = false;
        }
        if (!isLink) {
            if (rest.empty()) {
                target.path = candidate;
                target.exists = true;
                target.info = info;
                target.folder = std::move(reached);
                target.leaf = part;
                return true;
            }
            if (info.kind != p::FileKind::Directory && info.kind != p::FileKind::SymbolicLink) {
                return missing(candidate, ENOTDIR);
            }
            HeldFolder sub(ops);
            const int oe = ops.OpenFolderAt(reached.folder, part, sub.folder);
            if ((oe == ELOOP || oe == ENOTDIR || oe == ENOENT) && ++retries <= MAX_LINKS_FOLLOWED) {
                // Swapped since it was looked at: looked at again.
                rest.push_back(part);
                continue;
            }
            if (oe != 0) {
                error = Reason("cannot look at it", target.failure = oe);
                return false;
            }
            reached = std::move(sub);
            continue;
        }
        if (!MayFollow(ops, reached.folder, info.owner)) {
            const std::string words =
                "in a shared folder (sticky, writable by all) that belongs to neither this user "
                "nor the folder's owner, so it is not followed";
            target.failure = EACCES;  // as the kernel's own rule refuses it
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
            error = Reason("cannot read the symbolic link", target.failure = le);
            return false;
        }
        if (++hops > MAX_LINKS_FOLLOWED) {
            target.failure = ELOOP;
            error = "it leads through more than 40 symbolic links";
            return false;
        }
        std::vector<std::string> parts = PartsOf(text.substr(p::RootLength(text)));
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
        if (p::IsAbsolute(text)) {
            HeldFolder root(ops);
            if (const int re = ops.OpenStartFolder(RootOf(text), root.folder)) {
                error = Reason("cannot look at it", target.failure = re);
                return false;
            }
            reached = std::move(root);
        }
    }
    // The name named a folder it began at ("/", "."), or a link led to one:
    // it is that folder.
    p::FileInfo info;
    if (const int e = ops.InspectFolder(reached.folder, info)) {
        error = Reason("cannot look at it", target.failure = e);
        return false;
    }
    target.path = reached.folder.path.empty() ? "." : reached.folder.path;
    target.exists = true;
    target.info = info;
    return true;
}

// Hands a failure's error number to options.errorNumber, however the function returns.
struct ErrorNumberOut {
    int* to;
    const int& number;
    ~ErrorNumberOut() {
        if (to != nullptr) *to = number;
    }
};

// number: the error the system would give for the same refusal, or 0.
bool Refused(const Target& target, const AtomicWriteOptions& options, std::string& error,
             int& number) {
    if (!target.exists) return false;
    if (target.info.kind != p::FileKind::Regular) {
        error = KindWords(target.info.kind);
        number = target.info.kind == p::FileKind::Directory ? EISDIR : 0;
        return true;
    }
    if (target.info.links > 1) {
        number = EMLINK;
        error = "it has " + std::to_string(target.info.links) +
                " names (hard links); replacing it would part them, and rewriting it in place "
                "could not be whole or nothing";
        return true;
    }
    if (target.info.readOnly && !options.force) {
        number = EACCES;
        error = "it is read-only";
        return true;
    }
    return false;
}

// Holds back the signals for as long as it lives, also when an exception
// passes.
class SignalsBlocked {
public:
    SignalsBlocked() { p::BlockSignals(); }
    ~SignalsBlocked() { p::UnblockSignals(); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// Whether the held folder's name still names it. Where the folder is a
// descriptor, a name changed after this answer cannot redirect the rename,
// which is made in the held folder. A name longer than the system takes
// whole is walked again a part at a time, as it was reached.
bool FolderStillNamed(FileOperations& ops, const p::Folder& folder) {
    p::FileInfo held;
    if (ops.InspectFolder(folder, held) != 0) return true;  // the rename will say
    p::FileInfo named;
    // The whole name first, which holds no descriptor (a small open-file
    // limit may leave none); walked only where it is too long for that.
    const int e = ops.InspectPath(folder.path.empty() ? "." : folder.path, true, named);
    if (e == 0) return held.device == named.device && held.inode == named.inode;
    if (e != ENAMETOOLONG) return false;
    HeldFolder at(ops);
    if (ops.OpenStartFolder(RootOf(folder.path), at.folder) != 0) return false;
    for (const std::string& part : PartsOf(folder.path.substr(p::RootLength(folder.path)))) {
        HeldFolder sub(ops);
        if (ops.OpenFolderAt(at.folder, part, sub.folder) != 0) return false;
        at = std::move(sub);
    }
    if (ops.InspectFolder(at.folder, named) != 0) return false;
    return held.device == named.device && held.inode == named.inode;
}

// Permission bits as chmod takes them, in octal.
std::string ModeText(std::uint32_t mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3)
        text += static_cast<char>('0' + ((mode >> shift) & 7));
    return text;
}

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

// The walk to path's file and the rules' verdict on it, shared by the
// check before a write and the write itself: false, with error and the
// system's number for it, where the name leads nowhere or may not be
// replaced.
bool FindAllowedTarget(FileOperations& ops, const std::string& path,
                       const AtomicWriteOptions& options, Target& target, std::string& error,
                       int& number) {
    if (path.empty()) {
        number = ENOENT;
        error = "the name is empty";
        return false;
    }
    if (!FindTarget(ops, path, target, error, options.folders)) {
        number = target.failure;
        return false;
    }
    return !Refused(target, options, error, number);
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

bool MayReplace(const std::string& path, std::string& error, const AtomicWriteOptions& options,
                ReplacementPlace& place) {
    FileOperations system;
    FileOperations& ops = options.operations != nullptr ? *options.operations : system;
    int number = 0;
    const ErrorNumberOut out{options.errorNumber, number};
    Target target(ops);
    if (!FindAllowedTarget(ops, path, options, target, error, number)) return false;
    place.exists = target.exists;
    if (target.exists) place.info = target.info;
    place.folderKnown =
        target.missingFolder == 0 && ops.InspectFolder(target.folder.folder, place.folder) == 0;
    place.folderPath = target.folder.folder.path.empty() ? "." : target.folder.folder.path;
    place.leaf = target.leaf;
    return true;
}

bool MayReplace(const std::string& path, std::string& error, const AtomicWriteOptions& options) {
    ReplacementPlace place;
    return MayReplace(path, error, options, place);
}

PreparedReplacement::~PreparedReplacement() { Discard(); }

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : system_(std::move(other.system_)),
      ops_(other.ops_),
      target_(std::move(other.target_)),
      folder_(std::exchange(other.folder_, {})),
      leaf_(std::move(other.leaf_)),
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
        folder_ = std::exchange(other.folder_, {});
        leaf_ = std::move(other.leaf_);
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
    if (ops_ != nullptr) {
        if (file_ != p::NO_FILE) ops_->Close(file_);
        if (!temporary_.empty()) {
            const SignalsBlocked blocked;
            ops_->Remove(folder_, temporary_);
            Forget();
        }
    }
    // Only once no record names a file in it.
    if (temporary_.empty() && folder_.handle != p::NO_FILE) {
        if (ops_ != nullptr) {
            ops_->CloseFolder(folder_);
        } else {
            p::CloseFolder(folder_);
        }
    }
}

bool PrepareReplacement(const std::string& path, std::span<const std::uint8_t> bytes,
                        std::string& error, const AtomicWriteOptions& options,
                        PreparedReplacement& prepared) {
    prepared = PreparedReplacement();
    if (options.operations == nullptr) prepared.system_ = std::make_unique<FileOperations>();
    FileOperations& ops = options.operations != nullptr ? *options.operations : *prepared.system_;
    prepared.ops_ = &ops;
    int number = 0;
    const ErrorNumberOut out{options.errorNumber, number};
    Target target(ops);
    if (!FindAllowedTarget(ops, path, options, target, error, number)) return false;
    if (target.missingFolder != 0) {
        error = Reason("cannot create a file in its folder", number = target.missingFolder);
        return false;
    }
    if (target.exists && options.vetTarget) {
        if (error = options.vetTarget(target.info); !error.empty()) return false;
    }
    prepared.target_ = target.path;
    prepared.folder_ = std::exchange(target.folder.folder, {});
    prepared.leaf_ = target.leaf;
    prepared.vet_ = options.vetTarget;
    // The name is recorded for the handler before the file exists.
    const auto create = [&] {
        return ops.CreateTemporary(prepared.folder_, TemporaryLeafPrefix(target.leaf),
                                   !target.exists, prepared.file_, prepared.temporary_,
                                   prepared.watched_);
    };
    int created = create();
    if (created == EMFILE && options.folders != nullptr) {
        // The folders held for later walks take descriptors a small
        // open-file limit would give this file.
        options.folders->Clear();
        created = create();
    }
    if (const int e = created) {
        error = Reason("cannot create a file in its folder", number = e);
        return false;
    }
    if (const int e = WriteAll(ops, prepared.file_, bytes)) {
        error = Reason("cannot write", number = e);
        return false;
    }
    if (target.exists) {
        bool ownerKept = true;
        bool modeKept = true;
        if (const int e = ops.KeepOwnerAndMode(prepared.file_,
                                               p::NameIn(prepared.folder_, prepared.temporary_),
                                               target.info, ownerKept, modeKept)) {
            error = Reason("cannot set permissions", number = e);
            return false;
        }
        std::string lost;
        if (!ownerKept) {
            lost = "its owner (user " + std::to_string(target.info.owner) + ") could not be kept";
            if ((target.info.mode & 06000) != 0) {
                lost += ", nor its set-user-id and set-group-id bits";
            }
        }
        if (!modeKept) {
            if (!lost.empty()) lost += "; ";
            lost += "its permissions (" + ModeText(target.info.mode) +
                    ") could not be kept: the file system does not set them";
        }
        if (const int e =
                ops.CopyExtendedAttributes(prepared.folder_, target.leaf, prepared.file_)) {
            if (!lost.empty()) lost += "; ";
            lost += Reason("its extended attributes could not be kept", e);
        }
        if (!lost.empty() && options.warning != nullptr) *options.warning = lost;
    }
    return true;
}

bool PreparedReplacement::PutInPlace(std::string& error, int& number, signed char& folderNamed) {
    PreparedReplacement& r = *this;
    // A second handle, kept until the rename, finds the temporary should
    // its folder be moved away meanwhile; not needed where the folder
    // itself is held, which finds it wherever it went. Closed however this
    // ends, memory running out included: Windows removes no file while a
    // handle on it is open.
    struct KeptHandle {
        FileOperations& ops;
        p::FileHandle file = p::NO_FILE;
        explicit KeptHandle(FileOperations& o) : ops(o) {}
        KeptHandle(const KeptHandle&) = delete;
        KeptHandle& operator=(const KeptHandle&) = delete;
        ~KeptHandle() {
            if (file != p::NO_FILE) ops.Close(file);
        }
    } keptHandle(*r.ops_);
    p::FileHandle& kept = keptHandle.file;
    if (r.folder_.handle != p::NO_FILE || r.ops_->Duplicate(r.file_, kept) != 0) {
        kept = p::NO_FILE;
    }
    const auto closeKept = [&kept, &r] {
        if (kept != p::NO_FILE) r.ops_->Close(kept);
    };
    if (const int e = r.ops_->Close(r.file_)) {
        error = Reason("cannot close", number = e);
        r.Discard();
        closeKept();
        return false;
    }
    if (r.vet_) {
        // Looked at once more at the last moment: another program may have
        // changed the file since it was read.
        p::FileInfo now;
        if (r.ops_->InspectAt(r.folder_, r.leaf_, now) == 0) {
            if (error = r.vet_(now); !error.empty()) {
                r.Discard();
                closeKept();
                return false;
            }
        }
    }
    // Asked once a batch for each folder, just before the first rename into it.
    if (folderNamed < 0) folderNamed = FolderStillNamed(*r.ops_, r.folder_) ? 1 : 0;
    if (folderNamed == 0) {
        // The file goes where its name led when it was checked, or nowhere:
        // not into whatever the name now leads to, and not out of sight
        // into a folder moved away. Its temporary is removed where that
        // folder is now.
        error = "its folder was moved or removed while it was written";
        number = ENOENT;
        r.Discard();
        closeKept();
        return false;
    }
    {
        // Blocked so that "in place" and "no longer recorded" change together.
        const SignalsBlocked blocked;
        if (const int e = r.ops_->Replace(r.folder_, r.temporary_, r.leaf_)) {
            p::FileInfo there;
            if (e == ENOENT && r.ops_->InspectAt(r.folder_, r.temporary_, there) == ENOENT) {
                error = "its folder was moved or removed while it was written";
                number = ENOENT;
                // Removed where the folder is now, through the open file.
                if (kept != p::NO_FILE && r.ops_->RemoveOpenFile(kept) == 0) r.Forget();
            } else {
                error = Reason("cannot replace the file", number = e);
            }
        } else {
            r.Forget();
        }
    }
    closeKept();
    if (!error.empty()) {
        r.Discard();
        return false;
    }
    return true;
}

std::vector<std::string> CommitReplacements(std::span<PreparedReplacement* const> batch,
                                            std::vector<int>* errorNumbers) {
    std::vector<std::string> errors(batch.size());
    std::vector<int> unasked;
    std::vector<int>& numbers = errorNumbers != nullptr ? *errorNumbers : unasked;
    numbers.assign(batch.size(), 0);
    if (batch.empty()) return errors;
    // Every allocation comes before the first rename: memory running out
    // must not end a run with some files in place and others not.
    std::vector<std::size_t> folderOf(batch.size());
    std::vector<std::size_t> folderFirst;  // a member of each folder, by first appearance
    std::vector<char> folderReplaced;
    folderFirst.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::size_t f = 0;
        while (f < folderFirst.size() &&
               batch[folderFirst[f]]->folder_.path != batch[i]->folder_.path) {
            ++f;
        }
        if (f == folderFirst.size()) folderFirst.push_back(i);
        folderOf[i] = f;
    }
    folderReplaced.assign(folderFirst.size(), 0);
    // Whether each folder's name still leads to it: -1 not asked yet.
    std::vector<signed char> folderNamed(folderFirst.size(), -1);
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
        if (flushed != 0) {
            errors[i] = Reason("cannot flush to disk", numbers[i] = flushed);
            batch[i]->Discard();
            continue;
        }
        if (!batch[i]->PutInPlace(errors[i], numbers[i], folderNamed[folderOf[i]])) continue;
        // Flushed through a member that is in place: a failed one has let its folder go.
        if (folderReplaced[folderOf[i]] == 0) folderFirst[folderOf[i]] = i;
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
                    numbers[i] = e;
                }
            }
        }
    }
    return errors;
}

namespace {

// Opens the folder path a part at a time into reached, following links to
// folders as the system would; with make, making the missing ones. 0 or
// the system's error.
int WalkToFolder(FileOperations& ops, const std::string& path, bool make, HeldFolder& reached) {
    if (const int e = ops.OpenStartFolder(RootOf(path), reached.folder)) return e;
    for (const std::string& part : PartsOf(path.substr(p::RootLength(path)))) {
        p::FileInfo info;
        int e = ops.InspectAt(reached.folder, part, info);
        if (e == ENOENT && make) {
            e = ops.MakeFolderAt(reached.folder, part);
            if (e == 0) {
                // The new name made durable in its folder, as a file's is.
                e = ops.FlushFolder(reached.folder);
            } else if (e == EEXIST) {
                e = 0;  // made by another program meanwhile
            }
            if (e == 0) e = ops.InspectAt(reached.folder, part, info);
        }
        if (e != 0) return e;
        HeldFolder sub(ops);
        e = ops.OpenFolderAt(reached.folder, part, sub.folder);
        if ((e == ELOOP || e == ENOTDIR) && info.kind == p::FileKind::SymbolicLink) {
            // A link to a folder is followed, as the system would.
            e = ops.OpenStartFolder(p::NameIn(reached.folder, part), sub.folder);
        }
        if (e != 0) return e;
        reached = std::move(sub);
    }
    return 0;
}

// The name with the case of every ASCII letter swapped.
std::string CaseSwapped(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

}  // namespace

bool MakeFolders(const std::string& path, std::string& error, FileOperations* operations) {
    FileOperations system;
    FileOperations& ops = operations != nullptr ? *operations : system;
    HeldFolder reached(ops);
    if (const int e = WalkToFolder(ops, path, true, reached)) {
        error = p::ErrorText(e);
        return false;
    }
    return true;
}

bool TellsCaseApart(const std::string& folder, bool& tells, std::string& error,
                    FileOperations* operations) {
    FileOperations system;
    FileOperations& ops = operations != nullptr ? *operations : system;
    HeldFolder held(ops);
    if (const int e = WalkToFolder(ops, folder, false, held)) {
        error = Reason("cannot look at it", e);
        return false;
    }
    p::FileHandle file = p::NO_FILE;
    std::string leaf;
    int watched = -1;
    if (const int e =
            ops.CreateTemporary(held.folder, ".kvx-case-probe.tmp-", true, file, leaf, watched)) {
        error = Reason("cannot create a file in it", e);
        return false;
    }
    p::FileInfo made;
    p::FileInfo swapped;
    const int ie = ops.InspectAt(held.folder, leaf, made);
    const int se = ops.InspectAt(held.folder, CaseSwapped(leaf), swapped);
    ops.Close(file);
    {
        const SignalsBlocked blocked;
        ops.Remove(held.folder, leaf);
        p::ForgetTemporary(watched);
    }
    if (ie != 0 || (se != 0 && se != ENOENT)) {
        error = Reason("cannot look at it", ie != 0 ? ie : se);
        return false;
    }
    // Found at all, it is the probe: its name was drawn at random just now.
    // (Not by its identity: some FUSE file systems number a file by the
    // name it was looked up with.)
    tells = se == ENOENT;
    return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error, const AtomicWriteOptions& options) {
    PreparedReplacement prepared;
    if (!PrepareReplacement(path, bytes, error, options, prepared)) return false;
    PreparedReplacement* const one[] = {&prepared};
    std::vector<int> numbers;
    error = CommitReplacements(one, &numbers)[0];
    if (options.errorNumber != nullptr) *options.errorNumber = numbers[0];
    return error.empty();
}

}  // namespace kvx
