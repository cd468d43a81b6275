// Numbers as text the way std::to_chars and std::from_chars make and read
// them: the shortest text that reads back as the same value, and a whole
// text read as a double. Standard libraries without them for floating
// point (libc++ before 17, as Debian's emscripten has) get the same
// answers from printf and strtod; CMake picks the file.
#pragma once

#include <string>
#include <string_view>

namespace kvx::tool {

// std::to_chars(first, last, value) without a format: fixed or scientific,
// whichever is shorter (fixed on a tie).
std::string ShortestText(float value);
std::string ShortestText(double value);

// The whole text as a double, as std::from_chars reads it (no leading
// '+' or space); false when it is not one or is out of range.
bool ReadDouble(std::string_view text, double& value);

// The shortest decimal text that reads back as the same float, "-0" as "0":
// how kvx and the C library write a float for people and for JSON.
inline std::string FloatText(float value) {
    if (value == 0) value = 0;  // a zero of either sign reads as 0
    return ShortestText(value);
}

}  // namespace kvx::tool
