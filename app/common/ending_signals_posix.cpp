// The ending signals on POSIX: sigaction over the system's own numbers.
#include <kvx/io/platform_file.h>

#include <csignal>

#include "app/common/ending_signals.h"

namespace kvx::platform {

namespace {

// Whether a signal's default action ends the process, by the table of
// defaults POSIX and signal(7) give: every signal ends it but those
// ignored by default (CHLD, CONT, URG, WINCH), those that stop it (STOP,
// TSTP, TTIN, TTOU) and KILL, which no handler sees. The real-time
// signals end it too. SIGPIPE ends a run whose reader has gone, as it
// ends other filters; SIGXFSZ is left out: it is ignored, so that a file
// over the size limit is a failed write ("file too large").
bool EndsByDefault(int signal) {
    switch (signal) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGXFSZ:
            return false;
        default:
            return true;
    }
}

// The highest signal number the system has.
int LastSignal() {
#ifdef SIGRTMAX
    return SIGRTMAX;
#else
    return NSIG - 1;
#endif
}

void (*beforeEnding)() = nullptr;

// The handling each signal had before, for one set by another part of the
// program (a sanitizer's on a fault), which runs once the files are gone.
constexpr int MOST_SIGNALS = 129;
struct sigaction handledBefore[MOST_SIGNALS];

void EndingSignal(int signal, siginfo_t* info, void* context) {
    RemoveWatchedTemporaries();
    if (beforeEnding != nullptr) beforeEnding();
    const struct sigaction& before = handledBefore[signal];
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    // Ends the program as the signal would have: raised again with the
    // default action, delivered once this handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// Every signal that ends a program by default (the C library keeps its
// own few out of any mask).
sigset_t EndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s = 1; s <= LastSignal(); ++s) {
        if (EndsByDefault(s)) sigaddset(&set, s);
    }
    return set;
}

}  // namespace

void RemoveTemporariesOnEndingSignals(void (*beforeEnd)()) {
    beforeEnding = beforeEnd;
    struct sigaction action {};
    action.sa_sigaction = EndingSignal;
    action.sa_flags = SA_SIGINFO;
    // One handler at a time: the others wait, blocked, and find the files gone.
    action.sa_mask = EndingSet();
    // One call a signal sets the handler and tells the handling before; the
    // signals wait, blocked, until those that were ignored are ignored again,
    // which drops any that came meanwhile.
    sigset_t held;
    ::sigprocmask(SIG_BLOCK, &action.sa_mask, &held);
    for (int s = 1; s <= LastSignal() && s < MOST_SIGNALS; ++s) {
        if (!EndsByDefault(s)) continue;
        struct sigaction previous {};
        // The C library's own signals cannot be handled.
        if (::sigaction(s, &action, &previous) != 0) continue;
        // An ignored signal stays ignored: it ends nothing. A handler set
        // before (a sanitizer's on a fault) runs after the files are removed.
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
            ::sigaction(s, &previous, nullptr);
            continue;
        }
        handledBefore[s] = previous;
    }
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace kvx::platform
