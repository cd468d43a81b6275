#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/common/float_chars.h"

namespace kvx::tool {

namespace {

// The fewest significant digits that read back as value, in printf's %e
// form ("d.ddde+XX").
template <typename T>
std::string FewestDigits(T value, int maxDigits) {
    char text[64];
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        const T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text, nullptr))
                                                  : static_cast<T>(std::strtod(text, nullptr));
        if (back == value || digits == maxDigits) return text;
    }
}

template <typename T>
std::string Shortest(T value, int maxDigits) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const std::string scientific = FewestDigits(value, maxDigits);
    // Split "-d.ddde+XX" into its sign, digits and exponent.
    const std::size_t e = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (scientific[i] != '.') digits += scientific[i];
    }
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const int count = static_cast<int>(digits.size());
    std::string fixed = negative ? "-" : "";
    if (exponent >= count - 1) {
        // An integer: written out exactly, as the standard libraries do,
        // which is as long as the digits padded with zeros.
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", std::fabs(static_cast<double>(value)));
        fixed.append(text);
    } else if (exponent < 0) {
        fixed.append("0.");
        const int zeros = -exponent - 1;
        fixed.append(static_cast<std::size_t>(zeros), '0');
        fixed.append(digits);
    } else {
        const std::size_t point = static_cast<std::size_t>(exponent) + 1;
        fixed.append(digits, 0, point);
        fixed.push_back('.');
        fixed.append(digits, point, std::string::npos);
    }
    return scientific.size() < fixed.size() ? scientific : fixed;
}

}  // namespace

std::string ShortestText(float value) { return Shortest(value, 9); }
std::string ShortestText(double value) { return Shortest(value, 17); }

bool ReadDouble(std::string_view text, double& value) {
    // What std::from_chars refuses and strtod would take: a leading space
    // or '+', hexadecimal digits.
    if (text.empty() || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    const std::string whole(text);
    if (whole.find_first_of("xX") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(whole.c_str(), &end);
    if (end != whole.c_str() + whole.size() || errno == ERANGE) return false;
    value = read;
    return true;
}

}  // namespace kvx::tool
