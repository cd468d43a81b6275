/*
 * Loads a model in two steps: the file is read whole, with its header checked on the way, then its
 * bytes are decoded. The header check and the decoder write their reasons into error themselves,
 * while other read failures are translated from the ReadFault.
 */
#include "app/common/model_file_loading.h"

#include <kvx/io/whole_file.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace kvx {

bool LoadModelFile(const std::string& name, ModelFile& model, LoadError& error,
                   std::vector<std::uint8_t>* file, platform::FileInfo* readAs, int* errorNumber) {
    model = ModelFile{};
    error = {};
    // Stays 0 when the header is refused or decoding fails, as neither is a system error.
    if (errorNumber != nullptr) *errorNumber = 0;
    const platform::HeadCheck check{HEADER_SIZE,
                                    [&error](auto head, std::uint64_t size) {
                                        return ModelFile::CheckFileHead(head, size, error);
                                    },
                                    ModelFile::ModelBytes};
    std::vector<std::uint8_t> bytes;
    platform::ReadFault fault;
    if (!platform::ReadWholeFile(name, bytes, fault, &check, readAs)) {
        // A refusal by the header has said its reason already.
        if (fault.kind != platform::ReadFailure::Refused) {
            // Every failure but a failed open counts as CannotRead, a folder included; a folder
            // without a system code gives EISDIR.
            error.kind = fault.kind == platform::ReadFailure::CannotOpen ? LoadFailure::CannotOpen
                                                                         : LoadFailure::CannotRead;
            error.message = fault.Describe();
            if (errorNumber != nullptr) {
                *errorNumber = fault.kind == platform::ReadFailure::IsFolder && fault.code == 0
                                   ? EISDIR
                                   : fault.code;
            }
        }
        return false;
    }
    if (file == nullptr) return model.LoadImage(std::move(bytes), error);
    // The bytes are still needed here, so they are not moved into the model; the caller's vector
    // changes only after a successful load.
    if (!model.LoadImage(bytes, error)) return false;
    *file = std::move(bytes);
    return true;
}

}  // namespace kvx
