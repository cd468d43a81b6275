// The calls in the node build (NODERAWFS): its C library keeps the
// standard streams as terminals of its own, with no file to look at, and
// makes fsync a no-op. Node's own calls reach the real descriptors: the
// standard streams are the process's 0, 1 and 2, and every file opened
// has its node descriptor beside the C library's.
#include <emscripten.h>
#include <kvx/io/internal/system_calls.h>

#include <cerrno>

namespace {

// The JavaScript bodies are node's code, not C++ to format.
// clang-format off
// The status written as the C library writes it for stat() of a name, so
// that a standard stream and a named file compare alike.
EM_JS(int, NodeStandardStreamStatus, (int which, void* status), {
    try {
        return SYSCALLS.doStat(function() { return fs.fstatSync(which); }, "", status);
    } catch (e) {
        return -(e.code && ERRNO_CODES[e.code] ? ERRNO_CODES[e.code] : ERRNO_CODES.EIO);
    }
});

EM_JS(int, NodeSync, (int fd), {
    try {
        fs.fsyncSync(FS.getStream(fd).nfd);
        return 0;
    } catch (e) {
        return -(e.code && ERRNO_CODES[e.code] ? ERRNO_CODES[e.code] : ERRNO_CODES.EIO);
    }
});
// clang-format on

}  // namespace

namespace kvx::platform::system {

int StandardStreamStatus(int which, struct stat& status) {
    return -NodeStandardStreamStatus(which, &status);
}

int SyncToDisk(int fd) {
    if (fd < 0) return EBADF;
    return -NodeSync(fd);
}

}  // namespace kvx::platform::system
