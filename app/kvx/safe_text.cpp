/*
 * Turns byte strings of unknown content into text for a terminal or for JSON. Both paths rely on
 * SequenceLength to say what counts as UTF-8, so a change there moves them together. The terminal
 * path, through AppendSafe, escapes what it will not show; the JSON path, through PutBytes, leaves
 * valid text as it is, control characters included, and adds a hexadecimal copy only for bytes
 * that are not UTF-8.
 */
#include "app/kvx/safe_text.h"

#include <cstdint>
#include <cstdlib>

#include "app/common/float_chars.h"
#include "app/kvx/json.h"

namespace kvx::tool {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Bytes of the valid UTF-8 sequence beginning at bytes[i], or 0.
std::size_t SequenceLength(std::string_view bytes, std::size_t i) {
    // The cast matters where char is signed: 0xC3 would be negative there and miss the ranges
    // below.
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = at(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could begin only overlong forms, 80 to BF are continuation bytes, and F5 upwards
    // would pass U+10FFFF, so all of these end at 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none; the test also keeps the loop below
    // inside the bytes.
    if (i + length > bytes.size()) return 0;
    // Each further byte adds six bits: for C3 A9 the lead leaves 3, and 3 << 6 with 0x29 gives
    // 0xE9.
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0U) != 0x80U) return 0;
        code = (code << 6U) | (at(i + k) & 0x3FU);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least is indexed by length. E0 80 80 gives 0, under the 0x800 that three bytes need, and ED
    // A0 80 gives 0xD800, a surrogate; both are refused.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// The characters that turn the direction of the text that follows (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): shown as they are,
// they make a name read as another, such as "KVX.exe" for "exe.KVX".
bool TurnsDirection(std::string_view bytes, std::size_t i, std::size_t length) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[i + k]); };
    // D8 9C is U+061C. The others start with E2 80 or E2 81, such as E2 80 AE for U+202E. A length
    // of 0 gives false without reading further bytes.
    if (length == 2) return at(0) == 0xD8 && at(1) == 0x9C;
    if (length != 3 || at(0) != 0xE2) return false;
    if (at(1) == 0x80) return at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE);
    return at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9;
}

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += HEX[byte >> 4U];
    out += HEX[byte & 0x0FU];
}

bool IsPrintableAscii(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte >= 0x20 && byte < 0x7F;
}

// SafeText's bytes appended to out.
void AppendSafe(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Printable ASCII, nearly all of any line, goes over a run at a time.
        std::size_t plain = i;
        while (plain < bytes.size() && IsPrintableAscii(bytes[plain])) ++plain;
        out.append(bytes.substr(i, plain - i));
        i = plain;
        // The run may have reached the end, where there is no bytes[i] to look at.
        if (i == bytes.size()) break;
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const std::size_t length = SequenceLength(bytes, i);
        // U+0080 to U+009F are the C1 controls, encoded C2 80 to C2 9F.
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) < 0xA0;
        if (length == 0 || c1 || byte < 0x20 || byte == 0x7F || TurnsDirection(bytes, i, length)) {
            // A byte of no sequence is escaped alone and the scan goes on at the next, so good
            // text after it survives. A valid but unwanted sequence is escaped whole: C2 85
            // becomes \xC2\x85.
            const std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k) {
                out += "\\x";
                AppendHexByte(out, static_cast<std::uint8_t>(bytes[i + k]));
            }
            i += n;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
}

}  // namespace

std::string SafeText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendSafe(out, bytes);
    return out;
}

std::string SafeLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // For the last line end is npos, and substr then takes all that is left. A text ending in
        // a newline becomes empty below and leaves the loop, so no extra line appears.
        AppendSafe(out, text.substr(0, end));
        if (end == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// For the bytes 61 FF 62 the key gets a, U+FFFD, b and the Hex key gets 61ff62. Valid bytes return
// early, so the Hex key is there only when the readable text is not exact.
void PutBytes(Json& facts, const std::string& key, std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        facts[key] = std::string(bytes);
        return;
    }
    std::string readable;
    std::string hex;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            readable += "\xEF\xBF\xBD";
            ++i;
        } else {
            readable.append(bytes.substr(i, length));
            i += length;
        }
    }
    for (const char c : bytes) AppendHexByte(hex, static_cast<std::uint8_t>(c));
    facts[key] = readable;
    facts[key + "Hex"] = hex;
}

// Goes through decimal text on purpose: 0.1f widened directly is 0.10000000149..., while its text
// read as a double is 0.1.
double FloatForJson(float value) {
    const std::string text = FloatText(value);
    double widened = 0;
    ReadDouble(text, widened);
    return widened;
}

}  // namespace kvx::tool
