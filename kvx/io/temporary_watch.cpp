#include <kvx/io/internal/temporary_watch.h>
#include <kvx/io/platform_file.h>

#include <cstring>

namespace kvx::platform {

namespace watch {

std::atomic<int> state[SLOTS];
std::atomic<bool> ending{false};

int Claim() {
    for (std::size_t k = 0; k < SLOTS; ++k) {
        int expected = FREE;
        if (!state[k].compare_exchange_strong(expected, PENDING)) continue;
        // Both sides are sequentially consistent: either the handler sees
        // this slot PENDING, or this thread sees that the program is ending.
        if (ending.load()) {
            state[k].store(FREE);
            return -1;
        }
        return static_cast<int>(k);
    }
    return -1;
}

void WaitForPending() {
    for (std::size_t k = 0; k < SLOTS; ++k) {
        while (state[k].load() == PENDING) {
        }
    }
}

}  // namespace watch

void ForgetTemporary(int& slot) {
    if (slot < 0) return;
    watch::state[slot].store(watch::FREE);
    slot = -1;
}

std::string ErrorText(int code) { return std::strerror(code); }

}  // namespace kvx::platform
