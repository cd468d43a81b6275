#include "app/platform_gathered_output.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#endif

namespace kvx {

#ifdef _WIN32

std::unique_ptr<TraceSink> GatheredOutput(std::ostream& /*out*/, int /*fd*/) { return nullptr; }

#else

namespace {

class GatheredSink : public TraceSink {
public:
    GatheredSink(std::ostream& out, int fd) : out_(out), fd_(fd) {
#ifdef F_SETPIPE_SZ
        // A pipe that holds more gives its reader work while the search
        // makes the next pieces, instead of each waiting on the other. The
        // system may refuse (a user's pipes have a limit): it stays as it
        // is. A pipe made larger already is left so.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) &&
            ::fcntl(fd, F_GETPIPE_SZ) < PIPE_SIZE) {
            ::fcntl(fd, F_SETPIPE_SZ, PIPE_SIZE);
        }
#endif
    }

    void Write(std::span<const std::string_view> pieces) noexcept override {
        out_.flush();
        if (!out_) return;
        std::size_t count = 0;
        for (const std::string_view piece : pieces) {
            if (piece.empty() || count == vectors_.size()) continue;
            // writev only reads through the pointer.
            vectors_[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        iovec* next = vectors_.data();
        iovec* const end = next + count;
        while (next != end) {
            const ssize_t n = ::writev(fd_, next, static_cast<int>(end - next));
            if (n < 0 && errno == EINTR) continue;
            // Nothing written at all would never end.
            if (n <= 0) {
                out_.setstate(std::ios::badbit);
                return;
            }
            // A write may stop part way, after a signal or on a full device.
            auto done = static_cast<std::size_t>(n);
            while (next != end && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
            }
            if (next != end) {
                next->iov_base = static_cast<char*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
    }

private:
    static constexpr int PIPE_SIZE = 1 << 20;  // what Linux lets any user ask for
    std::ostream& out_;
    int fd_;
    std::array<iovec, MAX_PIECES> vectors_{};
};

}  // namespace

std::unique_ptr<TraceSink> GatheredOutput(std::ostream& out, int fd) {
    return std::make_unique<GatheredSink>(out, fd);
}

#endif

}  // namespace kvx
