// The few POSIX calls whose answer depends on what lies beneath the C
// library: on a system they are the system's own; in the node build, whose
// C library emulates them without reaching the disk or the standard
// streams' files, they go to node's calls, which do.
#pragma once

#include <sys/stat.h>

namespace kvx::platform::system {

// fstat of standard input, output or error (0, 1, 2): 0 or an errno value.
int StandardStreamStatus(int which, struct stat& status);
// fsync of an open file or folder: 0 or an errno value.
int SyncToDisk(int fd);

}  // namespace kvx::platform::system
