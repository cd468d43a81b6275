// How many more files this process may open, so that a program holding
// many open at once can stay within its limit instead of failing at it.
#pragma once

#include <kvx/cxx20.h>

#include <algorithm>
#include <cstddef>

namespace kvx::platform {

// A number no limit need be smaller than to be no bother.
inline constexpr std::size_t PLENTY_OF_FILES = std::size_t{1} << 20;

// The limit on open descriptors (the soft RLIMIT_NOFILE) less those open
// now, at most PLENTY_OF_FILES; PLENTY_OF_FILES where the system sets no
// such limit (Windows) or says none. Counts the open descriptors: call it
// once, before other threads open and close files.
std::size_t FilesStillOpenable();

// How many replacements a batch (PrepareReplacement, CommitReplacements)
// holds at once, at most: each keeps its temporary file and its folder
// open. What the process may still open (openable) less what it needs
// beside the batch; at least one, so that a small limit makes smaller
// batches, not failed outputs. At most one per job, and no fewer than
// FEWEST_IN_BATCH, which already shares each flush among enough files that
// more cost no less (2000 small models took as long as with 256; with 16,
// 2.5 times as long at -j 1): each is a file a SIGKILL would leave behind.
inline constexpr std::size_t FEWEST_IN_BATCH = 64;
inline constexpr std::size_t FILES_PER_REPLACEMENT = 2;
constexpr std::size_t ReplacementsHeldOpen(std::size_t openable, std::size_t beside,
                                           std::size_t jobs = 1) {
    if (openable <= beside) return 1;
    return std::clamp<std::size_t>((openable - beside) / FILES_PER_REPLACEMENT, 1,
                                   std::max(jobs, FEWEST_IN_BATCH));
}

}  // namespace kvx::platform
