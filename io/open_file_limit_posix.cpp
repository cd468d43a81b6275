// The open-file limit on POSIX systems: the soft RLIMIT_NOFILE.
#include <fcntl.h>
#include <kvx/io/open_file_limit.h>
#include <sys/resource.h>

#include <algorithm>

namespace kvx::platform {

namespace {

// Descriptors are counted below this number only: above it a limit leaves
// room enough whatever a parent left open.
constexpr rlim_t MOST_COUNTED = 4096;

}  // namespace

std::size_t FilesStillOpenable() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= PLENTY_OF_FILES) {
        return PLENTY_OF_FILES;
    }
    // A new descriptor takes the lowest free number, and must be below the
    // limit: the room is the numbers below it that are free.
    const int counted = static_cast<int>(std::min(limit.rlim_cur, MOST_COUNTED));
    std::size_t open = 0;
    for (int fd = 0; fd < counted; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) ++open;
    }
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    return most > open ? most - open : 0;
}

}  // namespace kvx::platform
