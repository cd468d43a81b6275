// The table of temporary files that a program's handler of the ending
// signals removes (RemoveWatchedTemporaries), shared by both
// systems' files. A slot is claimed before its file is created and holds
// PENDING until the creation is decided, so that a handler on another
// thread waits for it instead of missing a file that is about to exist.
#pragma once

#include <atomic>
#include <cstddef>

namespace kvx::platform::watch {

// kvx -j keeps a temporary per job, and a batch may keep several each.
inline constexpr std::size_t SLOTS = 4096;

enum State : int { FREE, PENDING, WATCHED };

extern std::atomic<int> state[SLOTS];
// Set by the handler first: no temporary is created after it.
extern std::atomic<bool> ending;
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

// A slot in state PENDING, or -1 when none is free or the program is ending.
int Claim();
// Waits, in a handler, until no slot is PENDING: their threads hold the
// ending signals blocked and finish creating soon.
void WaitForPending();

}  // namespace kvx::platform::watch
