// Every way out of a kvx run, through the one output step: each subcommand
// names its models and its output files here before anything is written,
// and writes its files through here.
#pragma once

#include <kvx/io/output_step.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/kvx/model_names.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

class RunOutputs {
public:
    // The models are the run's inputs, in their order; inPlaceOffered: the
    // subcommand has --in-place, and a refusal of a model's own file says
    // so. Throws UsageError when standard output or standard error is the
    // file of one of them ("kvx M >> M", "kvx M 2>> M"); the latter is
    // said on standard output.
    explicit RunOutputs(const std::vector<ModelName>& models, bool inPlaceOffered = false);

    // The output file of models[model] (inPlace: that model's own file).
    // Throws UsageError, naming the refused name, when it is an input, the
    // output of another model or a file the writer refuses.
    void Add(const std::string& target, std::size_t model, bool inPlace, bool force = false);

    // Writes a file declared with Add, whole or not at all. On false, error
    // says why; warning receives what of the replaced file could not be kept.
    bool Write(const std::string& target, std::span<const std::uint8_t> bytes, std::string& error,
               std::string& warning, bool force = false) const;

    // A file declared with Add to be written later, with others, by the
    // run (RunModels): the bytes are kept until then.
    // In place of a model, readAs is that model's file as it was read.
    std::unique_ptr<ModelReport::PendingOutput> Later(
        const std::string& target, std::vector<std::uint8_t> bytes, bool force = false,
        const std::optional<platform::FileInfo>& readAs = std::nullopt) const;

private:
    // The first half of Write: the file written beside its target, to be
    // made durable and put in place with others (CommitReplacements).
    bool Prepare(const ModelReport::PendingOutput& out, std::string& error, std::string& warning,
                 bool force, PreparedReplacement& prepared) const;
    const std::vector<ModelName>& models_;
    bool inPlaceOffered_;
    OutputStep step_;
};

}  // namespace kvx::tool
