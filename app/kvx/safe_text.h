// Names from a model or a path are bytes: shown safely on a terminal, and
// kept exactly in JSON.
#pragma once

#include <string>
#include <string_view>

#include "app/common/float_chars.h"
#include "app/kvx/json_fwd.h"

namespace kvx::tool {

// The text with every byte that could act on a terminal or is not UTF-8
// written as \xHH: C0 controls (newline too), DEL, C1 controls, the
// characters that turn the text's direction, and bytes of no valid UTF-8
// sequence. Printable UTF-8 passes unchanged.
std::string SafeText(std::string_view bytes);

// SafeText for each line of a text: its newlines are kept.
std::string SafeLines(std::string_view text);

bool IsValidUtf8(std::string_view bytes);

// facts[key] = bytes when they are UTF-8. Otherwise facts[key] holds them
// with each bad byte as U+FFFD, for reading, and facts[key + "Hex"] the
// exact bytes in lower-case hexadecimal, for naming the file.
void PutBytes(Json& facts, const std::string& key, std::string_view bytes);

// The double whose shortest text is FloatText(value): JSON readers see the
// float's own digits, not those of its widening to double.
double FloatForJson(float value);

}  // namespace kvx::tool
