// Loaded before the C library into a program under test (LD_PRELOAD):
// the call named by KVX_FAIL_CALL fails with its fault, as a full disk or
// a failing device would make it fail. Only writes to files other than
// the standard streams fail, so that the program can still say why.
//   write   ENOSPC (a full disk)      short   each write takes one byte
//   fsync   EIO (fsync and syncfs)    rename  EXDEV (rename and renameat)
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Failing(const char* call) {
    const char* chosen = std::getenv("KVX_FAIL_CALL");
    return chosen != nullptr && std::strcmp(chosen, call) == 0;
}

template <class Call>
Call* Real(const char* name) {
    return reinterpret_cast<Call*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    auto* real = Real<ssize_t(int, const void*, size_t)>("write");
    if (fd > 2 && Failing("write")) {
        errno = ENOSPC;
        return -1;
    }
    if (fd > 2 && size > 1 && Failing("short")) size = 1;
    return real(fd, data, size);
}

int fsync(int fd) {
    auto* real = Real<int(int)>("fsync");
    if (Failing("fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int syncfs(int fd) {
    auto* real = Real<int(int)>("syncfs");
    if (Failing("fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    auto* real = Real<int(const char*, const char*)>("rename");
    if (Failing("rename")) {
        errno = EXDEV;
        return -1;
    }
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    auto* real = Real<int(int, const char*, int, const char*)>("renameat");
    if (Failing("rename")) {
        errno = EXDEV;
        return -1;
    }
    return real(fromFolder, from, toFolder, to);
}

}  // extern "C"
