// Bytes as base64 text (RFC 4648, with padding), as data: URIs and pages
// that carry files inside them hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

std::string Base64(const std::vector<std::uint8_t>& bytes);

}  // namespace kvx
