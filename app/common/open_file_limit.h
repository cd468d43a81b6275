// How many more files this process may open, so that a program holding
// many open at once can stay within its limit instead of failing at it.
#pragma once

#include <cstddef>

namespace kvx::platform {

// A number no limit need be smaller than to be no bother.
inline constexpr std::size_t PLENTY_OF_FILES = std::size_t{1} << 20;

// The limit on open descriptors (the soft RLIMIT_NOFILE) less those open
// now, at most PLENTY_OF_FILES; PLENTY_OF_FILES where the system sets no
// such limit (Windows) or says none. Counts the open descriptors: call it
// once, before other threads open and close files.
std::size_t FilesStillOpenable();

}  // namespace kvx::platform
