// The one way out of a run: every file it writes goes through here, and
// every file it reads is named here first, so that no output can land on an
// input whatever name leads to it (a link, a hard link, "./", an absolute
// name, a link to a folder, or standard output redirected onto it).
#pragma once

#include <kvx/cxx20.h>
#include <kvx/io/atomic_file.h>
#include <kvx/io/platform_file.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvx {

class OutputStep {
public:
    // The run reads this file (links followed). A name that is not there
    // names no file to protect. Returns the input's number.
    std::size_t AddInput(const std::string& name);
    // The run reads standard input; its file, when it is one, is protected.
    std::size_t AddStandardInput();

    // Why an output is refused.
    enum class Refusal {
        None,
        IsInput,        // "its output T is the input I"
        IsOwnInput,     // the same, I being the input it is made from
        IsOtherOutput,  // "its output T is also the output of I"
        WriterRule,     // the writer's own words: "it is read-only", ...
    };
    static constexpr std::size_t NO_INPUT = static_cast<std::size_t>(-1);
    // An output the run will write, made from the input forInput (or
    // NO_INPUT), asked before anything is written. Refused, with error
    // saying why: the file of an input (except, with inPlace, forInput's own
    // file), the file of an output asked for earlier, or a file the writer's
    // rules refuse (options).
    Refusal AddOutput(const std::string& name, std::size_t forInput, bool inPlace,
                      std::string& error, const AtomicWriteOptions& options = {});
    // Whether standard output may be written: refused when it is the file
    // of an input (a ">>" onto a model).
    bool CheckStandardOutput(std::string& error) const;
    // The same of standard error (a "2>>" onto a model).
    bool CheckStandardError(std::string& error) const;
    // Whether standard output is a regular file (which nobody reads as it
    // is written, and which may be an input).
    static bool StandardOutputIsFile();

    // Writes an output asked for with AddOutput, whole or not at all
    // (WriteFileAtomically), looking again at the moment of writing that
    // the file it replaces is no input. An output in place of its input is
    // written only over that file as it was: as readAs says it was read,
    // or else as it was when AddInput looked.
    bool Write(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error,
               const AtomicWriteOptions& options = {},
               const platform::FileInfo* readAs = nullptr) const;

    // The first half of Write, for outputs made durable together
    // (CommitReplacements).
    bool Prepare(const std::string& name, std::span<const std::uint8_t> bytes, std::string& error,
                 const AtomicWriteOptions& options, PreparedReplacement& prepared,
                 const platform::FileInfo* readAs = nullptr) const;

private:
    bool CheckStandardStream(int which, const char* words, std::string& error) const;
    // options with the checks against the inputs added; false when name was not asked for.
    bool Checked(const std::string& name, const AtomicWriteOptions& options,
                 const platform::FileInfo* readAs, AtomicWriteOptions& checked,
                 std::string& error) const;
    struct Input {
        std::string name;  // as messages name it
        bool known = false;
        bool standardInput = false;
        platform::FileInfo info;
    };
    struct Output {
        std::string name;
        std::size_t forInput = NO_INPUT;
        std::size_t inPlaceOf = NO_INPUT;
        // An existing file by its identity; a missing one by its folder's
        // identity and its leaf (or, with no folder yet, its spelling).
        bool exists = false;
        platform::FileInfo info;
        bool folderKnown = false;
        platform::FileInfo folder;
        std::string folderPath;  // the folder as reached, when known, to ask about case
        std::string leaf;
    };
    // Whether the folder tells apart names that differ only in case, asked
    // once a run, and only of a folder two outputs could be one name in.
    bool TellsCaseApart(const std::string& folder);
    // The input that a folder not telling case apart takes for the existing
    // file out, named otherwise but for case; inputs_.size() when none.
    std::size_t InputNamedByCase(const Output& out);
    std::vector<std::pair<std::string, bool>> caseRules_;
    // The input whose file info is, other than allowed; inputs.size() when none.
    std::size_t InputWithFile(const platform::FileInfo& info, std::size_t allowed) const;
    const Output* Planned(const std::string& name) const;

    // Where an output is found among the earlier ones: by its name, by its
    // file, and by its leaf as spelled and without case in its folder.
    static std::string FileKey(const platform::FileInfo& info);
    static std::string PlaceKey(const Output& out);
    void Index(std::size_t k);

    std::vector<Input> inputs_;
    std::vector<Output> outputs_;
    // A file's identity, looked up without allocating: the last look at a
    // file before it is put in place comes after others were.
    struct FileId {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct FileIdHash {
        std::size_t operator()(const FileId& id) const {
            return static_cast<std::size_t>(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
        }
    };
    std::unordered_multimap<FileId, std::size_t, FileIdHash> inputsByFile_;
    // Inputs by what tells a file apart beside its number, for case.
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>,
             std::vector<std::size_t>>
        inputsByLook_;
    std::unordered_map<std::string, std::size_t> outputsByName_;
    std::unordered_multimap<std::string, std::size_t> outputsByFile_;
    std::unordered_multimap<std::string, std::size_t> outputsByLeaf_;  // case folded
    // The folders of the walks: the checks' own until the first write,
    // then the writes'.
    mutable HeldFolders planWalks_{true};
    // The folder of the last output whose folder was not reached by its
    // walk, and what it is, if anything: forgotten once a file is written.
    std::pair<std::string, std::optional<platform::FileInfo>> lastFolder_;
    mutable std::atomic<bool> written_{false};
    mutable HeldFolders writeWalks_;
};

}  // namespace kvx
