// The names of temporary files, the same on both systems.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace kvx::platform::names {

// Six random letters or digits. A name only has to be unlikely to be taken:
// creating the file fails on one that is (and then another is drawn), so the
// clock, a count and where the thread's state lies are enough, mixed well.
// std::random_device would first ask the processor what it offers, which a
// virtual machine answers slowly, in every process that writes a file.
inline std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> drawn{0};
    // One per thread: jobs make their temporary files at once.
    thread_local std::uint64_t state = 0;
    state +=
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (drawn.fetch_add(1, std::memory_order_relaxed) << 40) ^
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&state));
    std::string suffix(6, 'A');
    for (char& c : suffix) {
        // splitmix64: every bit of the state reaches every bit drawn.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15U);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        z ^= z >> 31;
        c = letters[z % (sizeof letters - 1)];
    }
    return suffix;
}

inline std::string Join(const std::string& folder, const std::string& leaf, bool endsInSeparator) {
    if (folder.empty()) return leaf;
    return endsInSeparator ? folder + leaf : folder + "/" + leaf;
}

}  // namespace kvx::platform::names
