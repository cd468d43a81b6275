// The open-file limit on POSIX systems: the soft RLIMIT_NOFILE.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "app/common/open_file_limit.h"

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
    // One poll looks at them all (a number not open comes back POLLNVAL),
    // where asking each would cost a call apiece on every run.
    std::vector<pollfd> numbers(static_cast<std::size_t>(std::min(limit.rlim_cur, MOST_COUNTED)));
    for (std::size_t fd = 0; fd < numbers.size(); ++fd) numbers[fd] = {static_cast<int>(fd), 0, 0};
    if (::poll(numbers.data(), static_cast<nfds_t>(numbers.size()), 0) < 0) return PLENTY_OF_FILES;
    const auto open =
        static_cast<std::size_t>(std::count_if(numbers.begin(), numbers.end(), [](const pollfd& n) {
            return (n.revents & POLLNVAL) == 0;
        }));
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    return most > open ? most - open : 0;
}

}  // namespace kvx::platform
