// The models a run was given, as files: a folder stands for every *.KVX in
// it, "-" for the model on standard input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvx::tool {

struct ModelName {
    std::string path;   // as given or found in a folder; "-" for standard input
    std::string shown;  // as messages name it: escaped, "standard input" for "-"
    bool standardInput = false;
    // The bytes read from standard input, read once before the run.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // Set when the name is no model to load: a folder that cannot be read
    // or holds none. Reported in the model's turn.
    std::string problem;
};

// Expands the operands in the order given, a folder's models in name
// order (bytes, not locale). Throws UsageError for no operands, an empty
// name, or "-" given twice. Standard input is read here, whole.
std::vector<ModelName> ExpandModelNames(const std::vector<std::string>& operands);

}  // namespace kvx::tool
