// Replacing a file whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// Writes bytes to a fresh temporary file in the target's folder, flushes it
// to disk, renames it over the target and flushes the folder. On failure
// the target is untouched, the temporary file is removed, and error holds
// the reason.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace kvx
