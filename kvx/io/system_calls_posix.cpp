// The calls as the system has them.
#include <kvx/io/internal/system_calls.h>
#include <unistd.h>

#include <cerrno>

namespace kvx::platform::system {

int StandardStreamStatus(int which, struct stat& status) {
    return ::fstat(which, &status) == 0 ? 0 : errno;
}

int SyncToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

}  // namespace kvx::platform::system
