// The printf-based float texts (for standard libraries without floating
// point std::to_chars) give what std::to_chars and std::from_chars give,
// checked here where the standard library has both.
#include "app/common/float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace kvx::tool {
namespace {

// The reference text: std::to_chars without a format or precision gives the shortest text that
// reads back as the same value, fixed or scientific, whichever is shorter. Even a long double such
// as -2.2250738585072014e-308 takes 24 characters, so 64 are plenty.
template <typename T>
std::string Standard(T value) {
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

TEST(FloatChars, ShortestFloatTextsAreTheStandardLibrarys) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.5f,
                                 0.1f,
                                 1e-4f,
                                 1e-5f,
                                 123456.0f,
                                 1e8f,
                                 123456789.0f,
                                 16777217.0f,
                                 1e10f,
                                 3.4e38f,
                                 1.17549435e-38f,
                                 1e-45f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // Integers around the point where fixed and scientific are as long.
    float integer = 1;
    // Gives 1, 7, 53, 389 and so on; from 2^24 up a float is whole already and rounding changes
    // nothing.
    while (integer < 1e30f) {
        values.push_back(std::round(integer));
        integer *= 7.3f;
    }
    // The fixed seed repeats the same values on every run. Each 32-bit draw is taken as a float's
    // bits, so subnormals and huge values come up as well as ordinary ones.
    std::mt19937 random(20261225);
    for (int i = 0; i < 200000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isnan(v)) values.push_back(v);
    }
    // The message gives the bits, which name the failing float exactly.
    for (const float v : values)
        ASSERT_EQ(ShortestText(v), Standard(v)) << std::bit_cast<std::uint32_t>(v);
}

TEST(FloatChars, ShortestDoubleTextsAreTheStandardLibrarys) {
    std::vector<double> values = {0.0,  0.25, 0.1, 1e-300, 5e-324, 1e21, 1e22, 123456789012345678.0,
                                  30.0, 0.5,  2.5, 1e100};
    // The 64-bit generator is needed here: 32 bits would leave a double's sign and exponent zero.
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 100000; ++i) {
        const double v = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
        if (!std::isnan(v)) values.push_back(v);
    }
    // Time limits as a user types them.
    for (int i = 1; i < 2000; ++i) values.push_back(i / 100.0);
    for (const double v : values) ASSERT_EQ(ShortestText(v), Standard(v)) << v;
}

TEST(FloatChars, ReadDoubleTakesWhatFromCharsTakes) {
    for (const char* text : {"1", "1.5", "0.25", "1e3", "-2", "inf", "nan", "1e-400", "1e999", "+1",
                             " 1", "1 ", "", "0x10", "1.5x", ".5", "5.", "infinity", "-0"}) {
        const std::string_view t(text);
        double expected = -7;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), expected);
        // Accepted only when the whole text is used: "1.5x" parses as 1.5 but stops at the x, and
        // "0x10" stops after the 0. "1e999" is used up but out of range.
        const bool standard = result.ec == std::errc() && result.ptr == t.data() + t.size();
        double got = -7;
        ASSERT_EQ(ReadDouble(t, got), standard) << '"' << text << '"';
        // A NaN equals nothing, itself included, so for "nan" only the acceptance is compared.
        if (standard && !std::isnan(expected)) {
            EXPECT_EQ(got, expected) << text;
        }
    }
}

}  // namespace
}  // namespace kvx::tool
