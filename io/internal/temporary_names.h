// The names of temporary files, the same on both systems.
#pragma once

#include <random>
#include <string>

namespace kvx::platform::names {

// Six random letters or digits.
inline std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One per thread: jobs make their temporary files at once.
    thread_local std::mt19937_64 generator(std::random_device{}());
    std::string suffix(6, 'A');
    for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
    return suffix;
}

inline std::string Join(const std::string& folder, const std::string& leaf, bool endsInSeparator) {
    if (folder.empty()) return leaf;
    return endsInSeparator ? folder + leaf : folder + "/" + leaf;
}

}  // namespace kvx::platform::names
