/*
 * Converts numbers to and from text directly through the standard library's charconv functions.
 */
#include <charconv>

#include "app/common/float_chars.h"

namespace kvx::tool {

namespace {

template <typename T>
std::string Shortest(T value) {
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

}  // namespace

std::string ShortestText(float value) { return Shortest(value); }
std::string ShortestText(double value) { return Shortest(value); }

bool ReadDouble(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Text left over fails: "1.5x" stops at the x.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace kvx::tool
