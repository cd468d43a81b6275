#include <kvx/io/output_step.h>

#include <algorithm>
#include <optional>

namespace kvx {

namespace p = platform;

namespace {

bool SameFile(const p::FileInfo& a, const p::FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

std::size_t LastSeparator(const std::string& path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (p::IsSeparator(path[i])) return i;
    }
    return std::string::npos;
}

// A name with its ASCII letters small.
std::string Folded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Whether two names are the same but for the case of ASCII letters.
bool SameButForCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The nearest folder on the way to name that is there: a folder still to
// be made takes after it (a casefolded ext4 folder passes its rule on, and
// FAT and exFAT have one rule for the whole file system).
std::string NearestFolderThere(const std::string& name) {
    std::string folder = name;
    while (true) {
        const std::size_t at = LastSeparator(folder);
        if (at == std::string::npos) return ".";
        folder = folder.substr(0, at == 0 ? 1 : at);
        p::FileInfo info;
        if (p::InspectPath(folder, true, info) == 0 && info.kind == p::FileKind::Directory) {
            return folder;
        }
        if (at == 0) return folder;
    }
}

// The file a standard stream writes to, when it is a regular file.
bool StandardStreamFile(int which, p::FileInfo& info) {
    return p::InspectStandardStream(which, info) == 0 && info.kind == p::FileKind::Regular;
}

}  // namespace

std::string OutputStep::FileKey(const p::FileInfo& info) {
    return std::to_string(info.device) + ':' + std::to_string(info.inode);
}

// Outputs that may be one another's file share this key: the same kind
// (there or not), the same folder or, with none known, none.
std::string OutputStep::PlaceKey(const Output& out) {
    std::string key = out.exists ? "e" : "n";
    if (out.folderKnown) key += FileKey(out.folder);
    key += '/';
    key += Folded(out.leaf);
    return key;
}

void OutputStep::Index(std::size_t k) {
    const Output& out = outputs_[k];
    outputsByName_.emplace(out.name, k);
    if (out.exists) outputsByFile_.emplace(FileKey(out.info), k);
    outputsByLeaf_.emplace(PlaceKey(out), k);
}

std::size_t OutputStep::AddInput(const std::string& name) {
    Input input;
    input.name = name;
    input.known = p::InspectPath(name, true, input.info) == 0;
    inputs_.push_back(std::move(input));
    const std::size_t k = inputs_.size() - 1;
    if (inputs_[k].known) {
        const p::FileInfo& info = inputs_[k].info;
        inputsByFile_.emplace(FileId{info.device, info.inode}, k);
        inputsByLook_[{info.device, info.size, info.modified, info.changed}].push_back(k);
    }
    return k;
}

std::size_t OutputStep::AddStandardInput() {
    Input input;
    input.name = "standard input";
    input.standardInput = true;
    // Only a file can be written back to: a pipe or a terminal is no output's file.
    input.known =
        p::InspectStandardStream(0, input.info) == 0 && input.info.kind == p::FileKind::Regular;
    inputs_.push_back(std::move(input));
    const std::size_t k = inputs_.size() - 1;
    if (inputs_[k].known) {
        inputsByFile_.emplace(FileId{inputs_[k].info.device, inputs_[k].info.inode}, k);
    }
    return k;
}

std::size_t OutputStep::InputWithFile(const p::FileInfo& info, std::size_t allowed) const {
    // The first of them, as the inputs were given.
    std::size_t first = inputs_.size();
    const auto [from, to] = inputsByFile_.equal_range(FileId{info.device, info.inode});
    for (auto it = from; it != to; ++it) {
        if (it->second != allowed) first = std::min(first, it->second);
    }
    return first;
}

const OutputStep::Output* OutputStep::Planned(const std::string& name) const {
    const auto at = outputsByName_.find(name);
    return at == outputsByName_.end() ? nullptr : &outputs_[at->second];
}

OutputStep::Refusal OutputStep::AddOutput(const std::string& name, std::size_t forInput,
                                          bool inPlace, std::string& error,
                                          const AtomicWriteOptions& options) {
    if (written_.exchange(false)) lastFolder_ = {};
    Output out;
    out.name = name;
    out.forInput = forInput;
    out.inPlaceOf = inPlace ? forInput : NO_INPUT;
    // Asked of a new file too: a link on the way may be one not to follow.
    // Where the name may be written, the same walk says what it leads to;
    // where not, what it leads to is still asked, so that an output that
    // is an input is named so first.
    std::string writerError;
    ReplacementPlace place;
    AtomicWriteOptions walked = options;
    walked.folders = &planWalks_;
    const bool mayReplace = MayReplace(name, writerError, walked, place);
    // A name for standard output that is no file (/dev/stdout on a pipe or
    // a terminal) cannot be replaced, and its walk leads nowhere: said so
    // before anything else. A file the writer takes is a regular one, and
    // a folder still missing holds nothing.
    p::FileInfo named;
    p::FileInfo standardOutput;
    const bool leadsNowhere = mayReplace && !place.exists && !place.folderKnown;
    if (!(mayReplace && place.exists) && !leadsNowhere && p::InspectPath(name, true, named) == 0 &&
        named.kind != p::FileKind::Regular && p::InspectStandardStream(1, standardOutput) == 0 &&
        SameFile(named, standardOutput)) {
        error = "it is standard output, which is no file to replace";
        return Refusal::WriterRule;
    }
    out.exists = mayReplace ? place.exists : p::InspectPath(name, true, out.info) == 0;
    if (mayReplace && place.exists) out.info = place.info;
    // An existing file's folder too: some file systems (FUSE ones) number a
    // file by the name it is looked up with, so case is asked of them.
    if (mayReplace && place.exists && place.folderKnown) {
        out.folderKnown = true;
        out.folder = place.folder;
        out.folderPath = place.folderPath;
        out.leaf = place.leaf;
    }
    if (out.exists) {
        std::size_t k = InputWithFile(out.info, out.inPlaceOf);
        if (k == inputs_.size() && out.folderKnown) k = InputNamedByCase(out);
        // Only an output that is its input's file is held to the input as read.
        if (out.inPlaceOf < inputs_.size() &&
            !(inputs_[out.inPlaceOf].known && SameFile(inputs_[out.inPlaceOf].info, out.info))) {
            out.inPlaceOf = NO_INPUT;
        }
        if (k < inputs_.size()) {
            error = "its output " + name;
            if (inputs_[k].standardInput) {
                error += " is the file on standard input";
            } else {
                error += " is the input " + inputs_[k].name;
                if (k == forInput) return Refusal::IsOwnInput;
            }
            return Refusal::IsInput;
        }
    } else if (mayReplace && place.folderKnown) {
        // Where the file would be made, links followed: two names that lead
        // there, one of them through a link to a missing file, are one output.
        out.inPlaceOf = NO_INPUT;
        out.folderKnown = true;
        out.folder = place.folder;
        out.folderPath = place.folderPath;
        out.leaf = place.leaf;
    } else {
        out.inPlaceOf = NO_INPUT;
        const std::size_t at = LastSeparator(name);
        out.leaf = at == std::string::npos ? name : name.substr(at + 1);
        const std::string folder =
            at == std::string::npos ? std::string(".") : name.substr(0, at == 0 ? 1 : at);
        // Many outputs of one folder still to be made: looked at once.
        if (folder != lastFolder_.first) {
            lastFolder_.first = folder;
            lastFolder_.second.reset();
            if (p::FileInfo info; p::InspectPath(folder, true, info) == 0) {
                lastFolder_.second = info;
            }
        }
        out.folderKnown = lastFolder_.second.has_value();
        if (out.folderKnown) out.folder = *lastFolder_.second;
        if (out.folderKnown) out.folderPath = folder;
        // A folder still to be made: the spelling is all there is to go by.
        if (!out.folderKnown) out.leaf = name;
    }
    // Only the earlier outputs that may be this one by file, or by leaf in
    // its folder, need a look; in their order, so that the first is named.
    std::vector<std::size_t> near;
    if (out.exists) {
        const auto [from, to] = outputsByFile_.equal_range(FileKey(out.info));
        for (auto it = from; it != to; ++it) near.push_back(it->second);
    }
    {
        const auto [from, to] = outputsByLeaf_.equal_range(PlaceKey(out));
        for (auto it = from; it != to; ++it) near.push_back(it->second);
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (const std::size_t k : near) {
        const Output& earlier = outputs_[k];
        const bool sameFolder = out.exists == earlier.exists &&
                                earlier.folderKnown == out.folderKnown &&
                                (!out.folderKnown || SameFile(earlier.folder, out.folder)) &&
                                (!out.exists || out.folderKnown);
        const bool same = out.exists ? earlier.exists && (SameFile(earlier.info, out.info) ||
                                                          (sameFolder && earlier.leaf == out.leaf))
                                     : sameFolder && earlier.leaf == out.leaf;
        // Two names that differ in case alone are one where the folder
        // does not tell case apart: asked of the folder, not assumed.
        if (!same && sameFolder && SameButForCase(earlier.leaf, out.leaf)) {
            const std::string folder = out.folderKnown ? out.folderPath : NearestFolderThere(name);
            if (!TellsCaseApart(folder)) {
                error = "its output " + name + " and the output " + earlier.name;
                if (earlier.forInput < inputs_.size()) {
                    error += " of " + inputs_[earlier.forInput].name;
                }
                error += " are one name in " + folder + ", which does not tell case apart";
                return Refusal::IsOtherOutput;
            }
        }
        if (same) {
            error =
                "its output " + name + " is also the output of " +
                (earlier.forInput < inputs_.size() ? inputs_[earlier.forInput].name : earlier.name);
            return Refusal::IsOtherOutput;
        }
    }
    if (!mayReplace) {
        error = writerError;
        return Refusal::WriterRule;
    }
    outputs_.push_back(std::move(out));
    Index(outputs_.size() - 1);
    return Refusal::None;
}

std::size_t OutputStep::InputNamedByCase(const Output& out) {
    // The same file in all but its number: some FUSE file systems number a
    // file by the name it was looked up with.
    const auto look =
        inputsByLook_.find({out.info.device, out.info.size, out.info.modified, out.info.changed});
    if (look == inputsByLook_.end()) return inputs_.size();
    for (const std::size_t k : look->second) {
        const Input& input = inputs_[k];
        if (k == out.inPlaceOf || !input.known || input.standardInput) continue;
        const std::size_t at = LastSeparator(input.name);
        const std::string leaf = at == std::string::npos ? input.name : input.name.substr(at + 1);
        if (leaf != out.leaf && SameButForCase(leaf, out.leaf) && !TellsCaseApart(out.folderPath)) {
            return k;
        }
    }
    return inputs_.size();
}

bool OutputStep::TellsCaseApart(const std::string& folder) {
    for (const auto& [known, tells] : caseRules_) {
        if (known == folder) return tells;
    }
    bool tells = true;
    std::string why;
    // A folder that cannot be asked (not writable, say) will not take the
    // files either: their names are then taken as spelled.
    if (!kvx::TellsCaseApart(folder, tells, why)) tells = true;
    caseRules_.emplace_back(folder, tells);
    return tells;
}

bool OutputStep::CheckStandardStream(int which, const char* words, std::string& error) const {
    p::FileInfo info;
    if (!StandardStreamFile(which, info)) return true;
    const std::size_t k = InputWithFile(info, NO_INPUT);
    if (k == inputs_.size()) return true;
    error = std::string(words) + (inputs_[k].standardInput ? " is the file on standard input"
                                                           : " is the input " + inputs_[k].name);
    return false;
}

bool OutputStep::CheckStandardOutput(std::string& error) const {
    return CheckStandardStream(1, "standard output", error);
}

bool OutputStep::CheckStandardError(std::string& error) const {
    return CheckStandardStream(2, "standard error", error);
}

bool OutputStep::StandardOutputIsFile() {
    p::FileInfo info;
    return StandardStreamFile(1, info);
}

bool OutputStep::Checked(const std::string& name, const AtomicWriteOptions& options,
                         const p::FileInfo* readAs, AtomicWriteOptions& checked,
                         std::string& error) const {
    // Written from here on: what the checks walked may have changed.
    planWalks_.Clear();
    written_ = true;
    const Output* planned = Planned(name);
    if (planned == nullptr) {
        // A way out that was not declared would escape the checks above.
        error = "it was not checked against the run's inputs before the run";
        return false;
    }
    checked = options;
    checked.folders = &writeWalks_;
    const std::size_t allowed = planned->inPlaceOf;
    // Replaced by itself: only as it was read, or another program's change
    // would be lost without a word. The file as the run read it, when the
    // reader says; else as it was when the run began.
    std::optional<p::FileInfo> read;
    if (allowed < inputs_.size() && inputs_[allowed].known) {
        read = readAs != nullptr ? *readAs : inputs_[allowed].info;
    }
    auto earlier = options.vetTarget;
    checked.vetTarget = [this, allowed, read, earlier](const p::FileInfo& target) -> std::string {
        // A model not as it was read was changed, first of all: a file put
        // there since may carry the number another input's file had, freed
        // when that file was replaced too, and is no input of this run.
        if (read && (!SameFile(*read, target) || read->size != target.size ||
                     read->modified != target.modified || read->changed != target.changed)) {
            return "it was changed by another program after it was read; left as that "
                   "program made it";
        }
        const std::size_t k = InputWithFile(target, allowed);
        if (k < inputs_.size()) return "it is now the input " + inputs_[k].name;
        return earlier ? earlier(target) : std::string();
    };
    return true;
}

bool OutputStep::Write(const std::string& name, std::span<const std::uint8_t> bytes,
                       std::string& error, const AtomicWriteOptions& options,
                       const p::FileInfo* readAs) const {
    AtomicWriteOptions checked;
    return Checked(name, options, readAs, checked, error) &&
           WriteFileAtomically(name, bytes, error, checked);
}

bool OutputStep::Prepare(const std::string& name, std::span<const std::uint8_t> bytes,
                         std::string& error, const AtomicWriteOptions& options,
                         PreparedReplacement& prepared, const p::FileInfo* readAs) const {
    AtomicWriteOptions checked;
    return Checked(name, options, readAs, checked, error) &&
           PrepareReplacement(name, bytes, error, checked, prepared);
}

}  // namespace kvx
