// The ending signals on Windows: the C runtime's INT and TERM (Ctrl+C at
// the console is INT).
#include <kvx/io/platform_file.h>

#include <csignal>

#include "app/common/ending_signals.h"

namespace kvx::platform {

namespace {

void (*beforeEnding)() = nullptr;

void CtrlSignal(int signal) {
    RemoveWatchedTemporaries();
    if (beforeEnding != nullptr) beforeEnding();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RemoveTemporariesOnEndingSignals(void (*beforeEnd)()) {
    beforeEnding = beforeEnd;
    for (const int s : {SIGINT, SIGTERM}) {
        const auto previous = std::signal(s, CtrlSignal);
        // An ignored signal stays ignored: it ends nothing.
        if (previous == SIG_IGN) std::signal(s, SIG_IGN);
    }
}

}  // namespace kvx::platform
