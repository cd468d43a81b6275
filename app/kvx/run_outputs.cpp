/*
 * Holds a run's output names against its inputs and against one another, then writes the files,
 * all through one OutputStep. The constructor registers the inputs, Add declares each output, and
 * only then may Write or the closure made by Later be used. A refused name throws UsageError,
 * which stops the run while nothing is written yet.
 */
#include "app/kvx/run_outputs.h"

#include "app/kvx/command_line.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

// onStandardOutput: said there, when standard error is the model's file.
UsageError Refused(const std::string& what, bool onStandardOutput = false) {
    // Callers pass paths as raw bytes; the whole message is made printable here, once.
    return UsageError(SafeText(what) + "; nothing written", false, onStandardOutput);
}

}  // namespace

// models_ is a reference, so the caller's vector must outlive this object. The inputs are all
// registered before the two stream checks, which compare against them.
RunOutputs::RunOutputs(const std::vector<ModelName>& models, bool inPlaceOffered)
    : models_(models), inPlaceOffered_(inPlaceOffered) {
    for (const ModelName& m : models) {
        if (m.standardInput) {
            step_.AddStandardInput();
        } else {
            step_.AddInput(m.path);
        }
    }
    std::string why;
    if (!step_.CheckStandardOutput(why)) throw Refused(why);
    // Its warnings and problems would be written into the model.
    if (!step_.CheckStandardError(why)) throw Refused(why, true);
}

// model indexes models_ unchecked, so it must be a place in the constructor's list. Clashes with
// inputs or other outputs are reported under the model's name, the writer's own refusals under the
// target's.
void RunOutputs::Add(const std::string& target, std::size_t model, bool inPlace, bool force) {
    std::string why;
    switch (step_.AddOutput(target, model, inPlace, why, {force, nullptr, {}, nullptr})) {
        case OutputStep::Refusal::None:
            return;
        case OutputStep::Refusal::IsOwnInput:
            // The hint fits only a model's own file; the wording after it is shared with the two
            // cases below.
            if (inPlaceOffered_) why += " (--in-place replaces a model itself)";
            [[fallthrough]];
        case OutputStep::Refusal::IsInput:
        case OutputStep::Refusal::IsOtherOutput:
            throw Refused((models_[model].standardInput ? std::string("standard input")
                                                        : models_[model].path) +
                          ": " + why);
        case OutputStep::Refusal::WriterRule:
            // These texts are matched against what OutputStep puts in why: the first must be
            // equal, the second only begin so. Rewording them there would drop the hints without
            // an error.
            if (why == "it is read-only" && !force) why += "; --force rewrites it";
            if (why.starts_with("it is standard output") && inPlaceOffered_) {
                why += "; -o - writes the model there";
            }
            throw Refused(target + ": " + why);
    }
}

bool RunOutputs::Write(const std::string& target, std::span<const std::uint8_t> bytes,
                       std::string& error, std::string& warning, bool force) const {
    return step_.Write(target, bytes, error, {force, nullptr, {}, &warning});
}

bool RunOutputs::Prepare(const ModelReport::PendingOutput& out, std::string& error,
                         std::string& warning, bool force, PreparedReplacement& prepared) const {
    // readAs goes on as a pointer into out, or as null when no model's file was noted.
    return step_.Prepare(out.target, out.bytes, error, {force, nullptr, {}, &warning}, prepared,
                         out.readAs ? &*out.readAs : nullptr);
}

std::unique_ptr<ModelReport::PendingOutput> RunOutputs::Later(
    const std::string& target, std::vector<std::uint8_t> bytes, bool force,
    const std::optional<platform::FileInfo>& readAs) const {
    auto pending = std::make_unique<ModelReport::PendingOutput>();
    pending->target = target;
    pending->bytes = std::move(bytes);
    pending->readAs = readAs;
    // The closure holds this, so the RunOutputs must still exist when the run calls prepare. Name
    // and bytes come from the out it is called with, which avoids a second copy of the model's
    // bytes.
    pending->prepare = [this, force](const ModelReport::PendingOutput& out, std::string& error,
                                     std::string& warning, PreparedReplacement& prepared) {
        return Prepare(out, error, warning, force, prepared);
    };
    return pending;
}

}  // namespace kvx::tool
